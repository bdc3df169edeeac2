#pragma once
// The latest picture of a player, for a widget to paint: the player's thread replaces it, the
// painter takes whatever is newest. Frames a painter never took are simply replaced.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace shrinkwell::media {

// One picture in display orientation: 8-bit RGBA, rows `stride` bytes apart.
struct PlayerFrame {
    int width = 0, height = 0, stride = 0;
    std::vector<std::uint8_t> rgba;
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
