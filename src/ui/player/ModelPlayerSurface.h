#pragma once
// Shows the model's Player in a PlayerView: each new picture is wrapped in a QImage without a copy
// and handed to the view's mailbox on the GUI thread. The player must outlive this surface.
#include "appmodel/player/Player.h"
#include "ui/player/VideoFrameMailbox.h"

#include <memory>

namespace shrinkwell {

class ModelPlayerSurface final : public PlayerSurface {
public:
    explicit ModelPlayerSurface(Player& player);
    ~ModelPlayerSurface() override;

    VideoFrameMailbox& frames() override { return mailbox_; }
    bool isPlaying() const override { return player_.isPlaying(); }
    void play() override { player_.play(); }
    void pause() override { player_.pause(); }
    void setViewSide(int longestSide) override { player_.setPictureSide(longestSide); }

    // The newest picture as an image sharing the player's pixels; null before the first.
    static QImage wrap(const PlayerPicture& picture);

private:
    struct Link;
    Player& player_;
    VideoFrameMailbox mailbox_;
    // Shared with the decoding thread's callback, which may still be running while this goes away.
    std::shared_ptr<Link> link_;
};

} // namespace shrinkwell
