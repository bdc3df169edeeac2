#pragma once
// A set of strings held compactly: every key's bytes once, sorted in one block, with no node per
// key (a hundred thousand identifiers take about 5 MB instead of 10 in a std::set). Copies share
// the block, so a set handed to other threads or kept in several places costs one pointer each; a
// change makes a new block, which suits sets read often and changed by whole batches. The union of
// two sets shares both their blocks instead of copying their keys into a third.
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
    // Walks the keys in order; a union's two blocks side by side, each key once.
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        Iterator() = default;
        Iterator(const Block* first, std::size_t i, const Block* second, std::size_t j)
            : first_(first), second_(second), i_(i), j_(j) {}
        std::string_view operator*() const;
        Iterator& operator++();
        Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Iterator& other) const { return i_ == other.i_ && j_ == other.j_; }

    private:
        bool firstDone() const;
        bool secondDone() const;
        const Block* first_ = nullptr;
        const Block* second_ = nullptr;
        std::size_t i_ = 0, j_ = 0;
    };

    KeySet() = default;
    KeySet(std::initializer_list<std::string_view> keys);
    // Any order, repeats allowed.
    explicit KeySet(std::vector<std::string> keys);
    // The same from views of keys held elsewhere, copied once into the block.
    explicit KeySet(std::vector<std::string_view> keys);

    bool contains(std::string_view key) const;
    std::size_t size() const { return size_; }
    bool empty() const { return size() == 0; }
    Iterator begin() const { return {block_.get(), 0, also_.get(), 0}; }
    Iterator end() const { return {block_.get(), count(block_), also_.get(), count(also_)}; }

    // This set with the keys added (any order, repeats allowed): one merge for the whole batch.
    KeySet with(std::vector<std::string> keys) const;
    // Both sets' keys. Two sets of one block each share their blocks; any other union is merged.
    KeySet united(const KeySet& other) const;
    // A single change; each copies the block.
    void insert(std::string_view key);
    void erase(std::string_view key);

    bool operator==(const KeySet& other) const;

    // Calls `changed` with each key that only one of the two sets holds, in order.
    template <typename Changed>
    static void forEachDifference(const KeySet& a, const KeySet& b, Changed changed) {
        if (a.block_ == b.block_ && a.also_ == b.also_) return;
        auto x = a.begin(), y = b.begin();
        while (x != a.end() || y != b.end()) {
            if (y == b.end() || (x != a.end() && *x < *y)) changed(*x++);
            else if (x == a.end() || *y < *x) changed(*y++);
            else ++x, ++y;
        }
    }

private:
    static KeySet merged(const KeySet& a, const KeySet& b);
    static std::size_t count(const std::shared_ptr<const Block>& block) { return block ? block->ends.size() : 0; }
    static bool holds(const Block* block, std::string_view key);
    std::shared_ptr<const Block> block_;
    std::shared_ptr<const Block> also_; // a union's second block: keys of either block are in the set
    std::size_t size_ = 0;              // keys in either block, each once
};

std::ostream& operator<<(std::ostream& out, const KeySet& keys);

} // namespace shrinkwell
