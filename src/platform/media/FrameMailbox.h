#pragma once
// The latest picture of a player, for a widget to paint: the player's thread replaces it, the
// painter takes whatever is newest. Frames a painter never took are simply replaced.
#include "platform/image/Bitmap.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace shrinkwell::media {

// One picture as shown: 8-bit RGBA in sRGB, in display orientation.
struct PlayerFrame {
    Bitmap bitmap;
    double time = 0; // presentation time in seconds of the file
};

class FrameMailbox {
public:
    // Any thread. `serial` rises with every put, so a painter can tell a new picture from the last.
    void put(std::shared_ptr<const PlayerFrame> frame);
    std::shared_ptr<const PlayerFrame> latest() const;
    std::uint64_t serial() const;
    void clear();

    // Called on the putting thread after each put: a widget schedules its repaint from here.
    // Set it before the player starts and keep it short.
    void setOnFrame(std::function<void()> onFrame);

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const PlayerFrame> latest_;
    std::uint64_t serial_ = 0;
    std::function<void()> onFrame_;
};

} // namespace shrinkwell::media
