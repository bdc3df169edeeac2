#pragma once
// The places of a list's entries while entries leave it from anywhere and join it at the end: each
// entry keeps the slot it joined at, and its place is its slot less the slots emptied before it,
// counted in a Fenwick tree. An entry that leaves costs a few steps, not a shift of every entry after
// it; the slots of entries that left are kept (four bytes and a bit each) until the next reset.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace shrinkwell {

class ListPlaces {
public:
    // `count` entries, each at the slot of its place.
    void reset(std::size_t count);
    // A new entry after the last; its slot.
    std::size_t append();
    // The entry at `slot` left the list.
    void empty(std::size_t slot);
    bool isEmptied(std::size_t slot) const { return emptied_[slot]; }
    // The place among the entries left of the entry at `slot`.
    std::size_t placeOf(std::size_t slot) const { return slot - emptiedBefore(slot); }
    // Entries in the list.
    std::size_t size() const { return emptied_.size() - emptiedCount_; }

private:
    std::size_t emptiedBefore(std::size_t slot) const;

    std::vector<std::uint32_t> tree_; // tree_[i - 1]: the emptied slots in (i - lowest bit of i, i], 1-based
    std::vector<bool> emptied_;
    std::size_t emptiedCount_ = 0;
};

} // namespace shrinkwell
