#pragma once
// Shows a player's frames, scaled to fit with the aspect kept, with optional transport controls.
// The view does not own its player: it pauses it when the view goes away and leaves it to its owner.
#include "ui/player/VideoFrameMailbox.h"

#include <QPointer>
#include <QWidget>

class QToolButton;

namespace shrinkwell {

class PlayerView : public QWidget {
    Q_OBJECT

public:
    enum class Controls { none, inlineBar, floating };

    // The full-screen button exists only when the view is made with controls, and stays as made.
    explicit PlayerView(Controls controls, QWidget* parent = nullptr);
    ~PlayerView() override;

    // Attaches another player (compared by identity); null shows black.
    void setPlayer(PlayerSurface* player);
    void setControls(Controls controls);

    PlayerSurface* player() const { return mailbox_ ? player_ : nullptr; }
    Controls controls() const { return controls_; }
    bool hasFullScreenButton() const { return fullScreen_ != nullptr; }
    bool controlsShown() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutControls();
    int viewSide() const;
    void refreshPlayButton();

    PlayerSurface* player_ = nullptr;
    // The player's mailbox: when it is gone, so is the player, and the view stops using it.
    QPointer<VideoFrameMailbox> mailbox_;
    Controls controls_;
    QWidget* bar_;
    QToolButton* play_;
    QToolButton* fullScreen_ = nullptr;
    QImage frame_;
};

} // namespace shrinkwell
