#pragma once
// The zoom buttons over a preview's picture: actual size and loupe always; while zoomed also zoom
// out, the magnification and zoom in. Each shows the key that does the same.
#include "appmodel/preview/PreviewZoomModel.h"
#include "runtime/Signal.h"

#include <QWidget>

#include <optional>
#include <string>

class QAbstractButton;
class QLabel;

namespace shrinkwell {

class ZoomControls : public QWidget {
    Q_OBJECT
public:
    explicit ZoomControls(PreviewZoomModel& zoom, QWidget* parent = nullptr);

    // Present reasons disable their button and become its help.
    void setReasons(std::optional<std::string> zoomDisabled, std::optional<std::string> loupeDisabled);

    QAbstractButton* actualSizeButton() const { return actualSize_; }
    QAbstractButton* loupeButton() const { return loupe_; }
    QAbstractButton* zoomOutButton() const { return zoomOut_; }
    QAbstractButton* zoomInButton() const { return zoomIn_; }
    QString magnification() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    PreviewZoomModel& zoom_;
    std::optional<std::string> zoomDisabled_, loupeDisabled_;
    QAbstractButton* actualSize_;
    QAbstractButton* loupe_;
    QWidget* divider_;
    QAbstractButton* zoomOut_;
    QLabel* magnification_;
    QAbstractButton* zoomIn_;
    Connection watch_;
};

} // namespace shrinkwell
