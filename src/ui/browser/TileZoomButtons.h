#pragma once
// Zoom Out and Zoom In over the shared tile size, one step of the tile table at a time.
#include "runtime/Signal.h"

#include <QWidget>

class QToolButton;

namespace shrinkwell {

class BrowserViewSettings;

class TileZoomButtons : public QWidget {
    Q_OBJECT
public:
    explicit TileZoomButtons(BrowserViewSettings& settings, QWidget* parent = nullptr);

    QToolButton* zoomOutButton() const { return out_; }
    QToolButton* zoomInButton() const { return in_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    BrowserViewSettings& settings_;
    QToolButton* out_;
    QToolButton* in_;
    Connection watch_;
};

} // namespace shrinkwell
