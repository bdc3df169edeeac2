/*
 * Keeps prefix counts of the emptied slots in tree_, so emptying a slot and asking for a place
 * each visit at most one node per binary digit of the slot count.
 */
#include "queue/ListPlaces.h"

namespace shrinkwell {

namespace {

// Unsigned wrap-around makes ~i + 1 the negative of i: 12 (binary 1100) gives 4. Zero gives 0,
// which would never advance a loop, so callers keep i above 0.
std::size_t lowestBit(std::size_t i) { return i & (~i + 1); }

} // namespace

void ListPlaces::reset(std::size_t count) {
    tree_.assign(count, 0);
    emptied_.assign(count, false);
    emptiedCount_ = 0;
}

std::size_t ListPlaces::append() {
    const std::size_t slot = emptied_.size(), i = slot + 1;
    // Its node counts the emptied slots it spans before its own, which is filled.
    tree_.push_back(std::uint32_t(emptiedBefore(slot) - emptiedBefore(i - lowestBit(i))));
    emptied_.push_back(false);
    return slot;
}

void ListPlaces::empty(std::size_t slot) {
    // A slot emptied twice must count once, in the tree and in emptiedCount_.
    if (emptied_[slot]) return;
    emptied_[slot] = true;
    ++emptiedCount_;
    for (std::size_t i = slot + 1; i <= tree_.size(); i += lowestBit(i)) ++tree_[i - 1];
}

std::size_t ListPlaces::emptiedBefore(std::size_t slot) const {
    std::size_t count = 0;
    for (std::size_t i = slot; i > 0; i -= lowestBit(i)) count += tree_[i - 1];
    return count;
}

} // namespace shrinkwell
