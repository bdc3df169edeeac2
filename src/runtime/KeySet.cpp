/*
 * Keeps a set of strings in sorted, packed blocks and finds keys by binary search. Constructors
 * sort and pack their keys; merged walks two sets in step into one new block, while united may
 * just point at the blocks of both. Finished blocks stay unchanged, so sets can share them, and a
 * change assigns a newly built set over the old one. An empty set has no block.
 */
#include "runtime/KeySet.h"

#include <algorithm>
#include <ostream>

namespace shrinkwell {

namespace {

// With text "abcde" and ends {2, 5}, index 1 starts at 2 and gives "cde". The view points into the
// block and lives no longer than it does.
std::string_view keyAt(const auto& block, std::size_t index) {
    const std::uint32_t start = index == 0 ? 0 : block.ends[index - 1];
    return std::string_view(block.text).substr(start, block.ends[index] - start);
}

} // namespace

bool KeySet::Iterator::firstDone() const { return !first_ || i_ == first_->ends.size(); }

bool KeySet::Iterator::secondDone() const { return !second_ || j_ == second_->ends.size(); }

std::string_view KeySet::Iterator::operator*() const {
    if (secondDone()) return keyAt(*first_, i_);
    if (firstDone()) return keyAt(*second_, j_);
    return std::min(keyAt(*first_, i_), keyAt(*second_, j_));
}

KeySet::Iterator& KeySet::Iterator::operator++() {
    if (secondDone()) {
        ++i_;
    } else if (firstDone()) {
        ++j_;
    } else {
        // Both keys are read before either index moves, since the second test still needs the
        // first key.
        const std::string_view a = keyAt(*first_, i_), b = keyAt(*second_, j_);
        if (!(b < a)) ++i_;
        if (!(a < b)) ++j_; // in both: once
    }
    return *this;
}

KeySet::KeySet(std::initializer_list<std::string_view> keys) : KeySet(std::vector<std::string_view>(keys)) {}

KeySet::KeySet(std::vector<std::string> keys) : KeySet(std::vector<std::string_view>(keys.begin(), keys.end())) {}

KeySet::KeySet(std::vector<std::string_view> keys) {
    std::sort(keys.begin(), keys.end());
    // unique drops only neighbouring repeats, so the sort has to come first.
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    if (keys.empty()) return;
    auto block = std::make_shared<Block>();
    std::size_t bytes = 0;
    for (const auto key : keys) bytes += key.size();
    block->text.reserve(bytes);
    block->ends.reserve(keys.size());
    for (const auto key : keys) {
        block->text += key;
        block->ends.push_back(std::uint32_t(block->text.size()));
    }
    block_ = std::move(block);
    size_ = keys.size();
}

bool KeySet::holds(const Block* block, std::string_view key) {
    if (!block) return false;
    std::size_t low = 0, high = block->ends.size();
    // Finds the first key not less than the one sought. For "d" in a, c, e: middle 1 moves low to
    // 2, middle 2 moves high to 2, and "e" is not "d", so the answer is false.
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (keyAt(*block, middle) < key) low = middle + 1;
        else high = middle;
    }
    return low < block->ends.size() && keyAt(*block, low) == key;
}

bool KeySet::contains(std::string_view key) const { return holds(block_.get(), key) || holds(also_.get(), key); }

KeySet KeySet::merged(const KeySet& a, const KeySet& b) {
    if (b.empty()) return a;
    if (a.empty()) return b;
    auto block = std::make_shared<Block>();
    const auto bytes = [](const std::shared_ptr<const Block>& each) { return each ? each->text.size() : 0; };
    // An upper bound: keys found in both sets are counted twice here, and the spare room is given
    // back after the merge.
    block->text.reserve(bytes(a.block_) + bytes(a.also_) + bytes(b.block_) + bytes(b.also_));
    block->ends.reserve(a.size() + b.size());
    const auto add = [&](std::string_view key) {
        block->text += key;
        block->ends.push_back(std::uint32_t(block->text.size()));
    };
    auto x = a.begin(), y = b.begin();
    while (x != a.end() || y != b.end()) {
        if (y == b.end() || (x != a.end() && *x < *y)) {
            add(*x++);
        } else {
            if (x != a.end() && !(*y < *x)) ++x; // in both: once
            add(*y++);
        }
    }
    block->text.shrink_to_fit();
    block->ends.shrink_to_fit();
    KeySet result;
    result.size_ = block->ends.size();
    result.block_ = std::move(block);
    return result;
}

KeySet KeySet::with(std::vector<std::string> keys) const { return merged(*this, KeySet(std::move(keys))); }

KeySet KeySet::united(const KeySet& other) const {
    if (block_ == other.block_ && also_ == other.also_) return *this;
    if (empty() || other.empty() || also_ || other.also_ || block_ == other.block_) return merged(*this, other);
    // The processed identifiers are the journal's finished items and its imported copies, both kept
    // by its digest: sharing their blocks spares a third copy of a hundred thousand keys.
    KeySet both;
    both.block_ = block_;
    both.also_ = other.block_;
    // Counted by walking, because a key may lie in both blocks: {a, b} with {b, c} gives 3, not 4.
    // Both blocks must be set first, as begin and end read them.
    both.size_ = std::size_t(std::distance(both.begin(), both.end()));
    return both;
}

void KeySet::insert(std::string_view key) {
    if (!contains(key)) *this = with({std::string(key)});
}

void KeySet::erase(std::string_view key) {
    if (!contains(key)) return;
    // Copies of the keys, not views, so they do not depend on the block this set is about to let
    // go.
    std::vector<std::string> kept;
    kept.reserve(size() - 1);
    for (std::string_view each : *this)
        if (each != key) kept.emplace_back(each);
    *this = KeySet(std::move(kept));
}

bool KeySet::operator==(const KeySet& other) const {
    if (block_ == other.block_ && also_ == other.also_) return true;
    // A union of two blocks can equal a set of one, so the keys are compared in order. The size
    // check comes first because equal does not look for the other set's end.
    return size() == other.size() && std::equal(begin(), end(), other.begin());
}

std::ostream& operator<<(std::ostream& out, const KeySet& keys) {
    out << '{';
    const char* separator = "";
    for (std::string_view key : keys) {
        out << separator << '"' << key << '"';
        separator = ", ";
    }
    return out << '}';
}

} // namespace shrinkwell
