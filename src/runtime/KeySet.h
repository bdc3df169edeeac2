#pragma once
// A set of strings held compactly: every key's bytes once, sorted in one block, with no node per
// key (a hundred thousand identifiers take about 5 MB instead of 10 in a std::set). Copies share
// the block, so a set handed to other threads or kept in several places costs one pointer each; a
// change makes a new block, which suits sets read often and changed by whole batches.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace shrinkwell {

class KeySet {
    struct Block {
        std::string text;                // the keys, one after another in order
        std::vector<std::uint32_t> ends; // where each key ends in `text`
    };

public:
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        Iterator() = default;
        Iterator(const Block* block, std::size_t index) : block_(block), index_(index) {}
        std::string_view operator*() const;
        Iterator& operator++() {
            ++index_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++index_;
            return before;
        }
        bool operator==(const Iterator& other) const { return index_ == other.index_; }

    private:
        const Block* block_ = nullptr;
        std::size_t index_ = 0;
    };

    KeySet() = default;
    KeySet(std::initializer_list<std::string_view> keys);
    // Any order, repeats allowed.
    explicit KeySet(std::vector<std::string> keys);

    bool contains(std::string_view key) const;
    std::size_t size() const { return block_ ? block_->ends.size() : 0; }
    bool empty() const { return size() == 0; }
    Iterator begin() const { return {block_.get(), 0}; }
    Iterator end() const { return {block_.get(), size()}; }

    // This set with the keys added (any order, repeats allowed): one merge for the whole batch.
    KeySet with(std::vector<std::string> keys) const;
    // Both sets' keys.
    KeySet united(const KeySet& other) const;
    // A single change; each copies the block.
    void insert(std::string_view key);
    void erase(std::string_view key);

    bool operator==(const KeySet& other) const;

    // Calls `changed` with each key that only one of the two sets holds, in order.
    template <typename Changed>
    static void forEachDifference(const KeySet& a, const KeySet& b, Changed changed) {
        if (a.block_ == b.block_) return;
        auto x = a.begin(), y = b.begin();
        while (x != a.end() || y != b.end()) {
            if (y == b.end() || (x != a.end() && *x < *y)) changed(*x++);
            else if (x == a.end() || *y < *x) changed(*y++);
            else ++x, ++y;
        }
    }

private:
    static KeySet merged(const KeySet& a, const KeySet& b);
    std::shared_ptr<const Block> block_;
};

std::ostream& operator<<(std::ostream& out, const KeySet& keys);

} // namespace shrinkwell
