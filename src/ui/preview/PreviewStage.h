#pragma once
// The picture area of a preview: a photo with its variants, a Live Photo's video over its still, a
// video in the player, the zoomed and loupe views, a finished copy or its original, and the
// loading, failure and not-on-this-computer states in between. It decides only what goes where;
// what is available comes from the preview's controller.
#include "appmodel/preview/PreviewController.h"
#include "appmodel/preview/PreviewStageContent.h"
#include "runtime/Signal.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;

namespace shrinkwell {

class ModelPlayerSurface;
class PhotoStageLabel;
class PlayerView;
class ResultStageBar;
class ResultUnavailableView;
class ThumbnailSource;
class ThumbnailView;
class ZoomControls;
class ZoomEventCatcher;
class ZoomStage;

class PreviewStage : public QWidget {
    Q_OBJECT
public:
    enum class Host { window, viewer };
    PreviewStage(PreviewController& controller, MainQueue& main, ThumbnailSource* thumbnails, Host host,
                 QWidget* parent = nullptr);
    ~PreviewStage() override;

    // A double-click in fit mode; the viewer's "Open in New Window" (none in the Preview window).
    std::function<void()> onDoubleClick;
    std::function<void()> onOpenInNewWindow;

    // What is on screen, for tests and the hosts.
    using Content = PreviewStageContent::Kind;
    Content content() const { return content_; }
    ZoomStage* zoomStage() const { return zoomStage_; }
    ZoomControls* zoomControls() const { return controls_; }
    PhotoStageLabel* caption() const { return caption_; }
    ResultStageBar* resultBar() const { return resultBar_; }
    ResultUnavailableView* unavailableView() const { return unavailable_; }
    bool isPlayingLive() const { return playingLive_; }
    QString statusText() const;
    // Asked before a pinch leaves fit: whether actual size may be entered now.
    bool pinchStart();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void layoutOverlays();
    void setPlayer(Player* player);
    void setPlayingLive(bool playing);
    void showStatus();
    void downloadAndPlay();

    PreviewController& controller_;
    MainQueue& main_;
    Host host_;
    Content content_ = Content::none;
    ZoomStage* zoomStage_;
    PlayerView* playerView_;
    std::unique_ptr<ModelPlayerSurface> surface_;
    Player* shownPlayer_ = nullptr;
    QLabel* failed_;
    QWidget* spinner_;
    QWidget* status_;
    QLabel* statusSymbol_;
    QLabel* statusText_;
    QPushButton* download_;
    ThumbnailView* thumbnail_;
    ZoomControls* controls_;
    PhotoStageLabel* caption_;
    ResultStageBar* resultBar_;
    ResultUnavailableView* unavailable_;
    PlayerView* liveView_;
    std::unique_ptr<Player> livePlayer_;
    std::unique_ptr<ModelPlayerSurface> liveSurface_;
    ZoomEventCatcher* catcher_;
    bool playingLive_ = false;
    bool refreshing_ = false;
    PreviewZoomModel::Mode lastMode_ = PreviewZoomModel::Mode::fit;
    std::size_t lastImages_ = 0;
    MediaSource lastSource_;
    std::vector<Connection> watches_;
};

} // namespace shrinkwell
