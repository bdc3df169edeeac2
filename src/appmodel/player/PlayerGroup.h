#pragma once
// Players that play in step: for one shared position every player is sought exactly to its own
// time (offset + position), all are prerolled, and all start at one instant of the player clock a
// little ahead. A seek while playing goes through the same restart, so no player runs ahead of
// the others by the time its own seek took. Main thread only.
#include "platform/media/PlayerCore.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace shrinkwell {

class PlayerGroup {
public:
    struct Member {
        media::PlayerCore* player = nullptr;
        double offset = 0; // the member's file time at shared position 0
    };
    // How far ahead of the moment the last preroll finished the players start.
    static constexpr std::chrono::milliseconds startLead{100};

    explicit PlayerGroup(media::PlayerClock& clock = media::PlayerClock::steady());

    // Replaces the members; a start still under way is abandoned.
    void setMembers(std::vector<Member> members);
    // Seeks every member, prerolls every member, then starts them all at one instant.
    void play(double position);
    void pause();
    // While playing: pause, seek all, preroll all, start together. Otherwise every member is sought
    // exactly, at once.
    void seek(double position);

    bool isPlaying() const { return playing_; }

private:
    void start(double position);
    void prerollAll(std::uint64_t generation);
    // Runs `next` once every member has answered, unless the group moved on meanwhile.
    std::function<void(bool)> countdown(std::uint64_t generation, std::function<void()> next);

    media::PlayerClock& clock_;
    std::vector<Member> members_;
    bool playing_ = false;
    // Raised by every play, pause, seek and change of members: a start begun under an older value
    // stops at its next step.
    std::uint64_t generation_ = 0;
    // Answers of players that outlive the group find it gone.
    std::shared_ptr<PlayerGroup*> self_ = std::make_shared<PlayerGroup*>(this);
};

} // namespace shrinkwell
