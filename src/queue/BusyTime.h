#pragma once
// The time covered by a set of spans that overlap, with spans added and removed one at a time:
// photo jobs run several at once, and their processing time is the time any of them ran, not the
// sum of their runs. A span added or removed costs a few steps of a balanced tree, however many
// spans overlap it: the runs of a long queue form one stretch of busy time, and a job that leaves
// must not cover that stretch again.
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace shrinkwell {

class BusyTime {
public:
    // Ticks of the clock; a span runs from `first` to `second`. An empty or reversed span covers nothing.
    using Span = std::pair<std::int64_t, std::int64_t>;

    void add(Span span);
    // Removes one span added before; a span never added changes nothing.
    void remove(Span span);
    // The ticks covered by at least one span.
    std::int64_t covered() const;

private:
    // The ticks where spans start or end, in a tree ordered by tick (a treap). Each node stands for
    // the piece of time from its tick to the next one and knows how many spans cover that piece: a
    // span changes the counts of the pieces it covers as one range, handed down lazily, and each node
    // knows the least count below it and the length that has it. The last piece has no length and
    // no span covers it, so the root's least count is 0 and the length with it is the time not covered.
    struct Node {
        std::int64_t tick = 0;
        std::int64_t length = 0;      // to the next tick; 0 for the last
        std::int64_t total = 0;       // the lengths of the subtree
        std::int64_t leastLength = 0; // the length of the subtree's pieces with the least count
        int ends = 0;                 // spans that start or end at the tick
        int count = 0;                // spans covering this piece
        int least = 0;                // the least count in the subtree
        int pending = 0;              // a change of count the children have yet to take
        int left = -1, right = -1;
        std::uint32_t priority = 0;
    };

    // The subtree's nodes with a tick before `tick` (or at most `tick` with `withTick`), and the others.
    std::pair<int, int> split(int tree, std::int64_t tick, bool withTick);
    int merge(int left, int right);
    void shift(int tree, int by);
    void handDown(int tree);
    void sum(int tree);
    int first(int tree) const;
    int last(int tree) const;
    // Sets the length of the last node of `tree` to reach the node `next` (none: the end), and gives
    // that node's count; returns the tree.
    int reachTo(int tree, const int* next, int* count = nullptr);
    // Notes a span's end at the tick, adding the tick when it is new.
    void noteEnd(std::int64_t tick);
    // Takes one note off the tick, dropping the tick when it has none left.
    void dropEnd(std::int64_t tick);
    // Adds `by` to the count of every piece from `from` up to `to`.
    void cover(std::int64_t from, std::int64_t to, int by);
    int make(std::int64_t tick);

    std::multiset<Span> spans_;
    std::vector<Node> nodes_;
    std::vector<int> free_; // nodes to use again
    int root_ = -1;
    std::uint64_t seed_ = 0x9E3779B97F4A7C15ull;
};

} // namespace shrinkwell
