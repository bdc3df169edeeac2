#pragma once
// The top of a browser list's summary bar: how much space the list shown could free (or why it
// cannot say), the count of estimates still to come, an explanation, and below it the photo
// activity line and the savings scale. The screen adds its own controls to the headline's row.
#include "ui/base/SidebarSection.h"
#include "model/photos/SavingsScale.h"
#include "runtime/Signal.h"

#include <QWidget>

#include <vector>

class QHBoxLayout;
class QLabel;

namespace shrinkwell {

struct UiContext;
class WindowState;
class MediaListModel;
class InfoButton;
class SavingsTitle;
class SavingsScaleView;
class PhotoActivityRow;

class SavingsHeadline : public QWidget {
    Q_OBJECT
public:
    // `section`: the Photos, Videos or Local Files section whose list it sums up.
    SavingsHeadline(const UiContext& context, WindowState& window, SidebarSection section, QWidget* parent = nullptr);

    // The headline's row, after a flexible space: where the screen puts its sort menu and layout picker.
    QHBoxLayout* trailing() const { return trailing_; }

    // Shows the figures of `scale`; the headline calls it with its list's scale on every change.
    void showScale(const SavingsScale& scale);

    bool isPhotos() const { return isPhotos_; }
    const SavingsTitle* title() const { return title_; }
    const QLabel* partial() const { return partial_; }
    const InfoButton* info() const { return info_; }
    const SavingsScaleView* scaleView() const { return scale_; }
    const PhotoActivityRow* activity() const { return activity_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void tint();

    const UiContext& context_;
    MediaListModel* list_;
    bool isPhotos_;
    SavingsTitle* title_;
    QLabel* partial_;
    InfoButton* info_ = nullptr;
    QHBoxLayout* row_;
    QHBoxLayout* trailing_;
    SavingsScaleView* scale_;
    PhotoActivityRow* activity_ = nullptr;
    std::vector<Connection> connections_;
};

} // namespace shrinkwell
