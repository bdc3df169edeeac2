/*
 * Runs a chain in which the last answer to one stage launches the next: pause and seek, then
 * preroll, then play at a common instant. The generation number is carried through the chain, so
 * raising it cuts off a chain begun earlier.
 */
#include "appmodel/player/PlayerGroup.h"

namespace shrinkwell {

PlayerGroup::PlayerGroup(media::PlayerClock& clock) : clock_(clock) {}

void PlayerGroup::setMembers(std::vector<Member> members) {
    ++generation_;
    playing_ = false;
    members_ = std::move(members);
}

void PlayerGroup::play(double position) {
    // With no members no answer would ever arrive, so the countdown could not reach zero.
    if (members_.empty()) return;
    playing_ = true;
    start(position);
}

void PlayerGroup::pause() {
    ++generation_;
    playing_ = false;
    for (auto& m : members_) m.player->pause();
}

void PlayerGroup::seek(double position) {
    if (playing_) return start(position);
    ++generation_;
    for (auto& m : members_) m.player->seek(m.offset + position, media::SeekMode::exact);
}

void PlayerGroup::start(double position) {
    auto generation = ++generation_;
    for (auto& m : members_) m.player->pause();
    auto seeks = countdown(generation, [this, generation] { prerollAll(generation); });
    for (auto& m : members_) m.player->seek(m.offset + position, media::SeekMode::exact, seeks);
}

void PlayerGroup::prerollAll(std::uint64_t generation) {
    auto prerolls = countdown(generation, [this] {
        auto at = clock_.now() + startLead;
        for (auto& m : members_) m.player->play(at);
    });
    for (auto& m : members_) m.player->preroll(prerolls);
}

std::function<void(bool)> PlayerGroup::countdown(std::uint64_t generation, std::function<void()> next) {
    // Copies of the returned callback share this one count.
    auto left = std::make_shared<std::size_t>(members_.size());
    std::weak_ptr<PlayerGroup*> self = self_;
    // Whether a seek or preroll finished is not looked at: a player that failed to open starts with
    // the others and shows nothing.
    return [left, self, generation, next = std::move(next)](bool) {
        auto group = self.lock();
        // The count drops first, even for a stale answer; with three members only the third goes
        // on. The group must be known alive before its generation is read.
        if (--*left != 0 || !group || (*group)->generation_ != generation) return;
        next();
    };
}

} // namespace shrinkwell
