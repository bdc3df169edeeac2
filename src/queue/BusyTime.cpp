/*
 * Measures the time covered by overlapping spans with one tree of ticks, cut by split and joined
 * again by merge. Adding a span notes its two ends as ticks and then raises the counts of the
 * pieces between them; removing one lowers the counts first and then drops the ticks no other span
 * needs. Trees are passed around as indices into nodes_, with -1 for an empty one, and each change
 * ends by storing the new root in root_.
 */
#include "queue/BusyTime.h"

namespace shrinkwell {

void BusyTime::add(Span span) {
    if (span.second <= span.first) return;
    spans_.insert(span);
    // Both ends must be ticks before the counts change: cover cuts only between existing nodes, so
    // a piece reaching past the span would be counted whole.
    noteEnd(span.first);
    noteEnd(span.second);
    cover(span.first, span.second, +1);
}

void BusyTime::remove(Span span) {
    if (span.second <= span.first) return;
    // Equal spans are held once per add, and erasing by iterator takes out just one of them.
    const auto found = spans_.find(span);
    if (found == spans_.end()) return;
    spans_.erase(found);
    // The counts drop while both ends are still ticks; only then do the pieces on either side of a
    // tick nobody needs have equal counts.
    cover(span.first, span.second, -1);
    dropEnd(span.first);
    dropEnd(span.second);
    if (spans_.empty()) *this = {}; // the tree's room goes with the last span
}

std::int64_t BusyTime::covered() const {
    if (root_ < 0) return 0;
    const Node& root = nodes_[std::size_t(root_)];
    // Spans 0 to 10 and 20 to 30 give pieces of 10, 10, 10 and 0 with counts 1, 0, 1 and 0: the
    // total of 30 less the uncovered 10 is 20.
    return root.total - (root.least == 0 ? root.leastLength : 0);
}

void BusyTime::cover(std::int64_t from, std::int64_t to, int by) {
    const auto [before, rest] = split(root_, from, false);
    // The piece that starts at `to` lies after the span, so it stays out of `inside`.
    const auto [inside, after] = split(rest, to, false);
    shift(inside, by);
    root_ = merge(merge(before, inside), after);
}

void BusyTime::noteEnd(std::int64_t tick) {
    auto [before, rest] = split(root_, tick, false);
    if (rest >= 0 && nodes_[std::size_t(first(rest))].tick == tick) {
        ++nodes_[std::size_t(first(rest))].ends;
        root_ = merge(before, rest);
        return;
    }
    // Making a node can move the storage of nodes_, so pointers into it are taken only afterwards.
    const int made = make(tick);
    const int next = rest >= 0 ? first(rest) : -1;
    nodes_[std::size_t(made)].length = next >= 0 ? nodes_[std::size_t(next)].tick - tick : 0;
    // The new tick cuts the piece before it in two, each covered as the whole was.
    if (before >= 0) before = reachTo(before, &made, &nodes_[std::size_t(made)].count);
    sum(made);
    root_ = merge(merge(before, made), rest);
}

void BusyTime::dropEnd(std::int64_t tick) {
    const auto [before, rest] = split(root_, tick, false);
    const auto [at, after] = split(rest, tick, true);
    if (at >= 0 && --nodes_[std::size_t(at)].ends > 0) {
        root_ = merge(merge(before, at), after);
        return;
    }
    // No span starts or ends here any more: the pieces on both sides have the same count and join.
    if (at >= 0) free_.push_back(at);
    const int next = after >= 0 ? first(after) : -1;
    root_ = merge(before >= 0 ? reachTo(before, next >= 0 ? &next : nullptr) : before, after);
}

int BusyTime::reachTo(int tree, const int* next, int* count) {
    // Split off, the last node has taken every change its ancestors held.
    const auto [earlier, previous] = split(tree, nodes_[std::size_t(last(tree))].tick, false);
    Node& node = nodes_[std::size_t(previous)];
    node.length = next ? nodes_[std::size_t(*next)].tick - node.tick : 0;
    if (count) *count = node.count;
    sum(previous);
    return merge(earlier, previous);
}

std::pair<int, int> BusyTime::split(int tree, std::int64_t tick, bool withTick) {
    if (tree < 0) return {-1, -1};
    handDown(tree);
    const Node& node = nodes_[std::size_t(tree)];
    if (withTick ? node.tick <= tick : node.tick < tick) {
        const auto [left, right] = split(node.right, tick, withTick);
        nodes_[std::size_t(tree)].right = left;
        sum(tree);
        return {tree, right};
    }
    const auto [left, right] = split(node.left, tick, withTick);
    nodes_[std::size_t(tree)].left = right;
    sum(tree);
    return {left, tree};
}

// Every tick in `left` must come before those in `right`. The root with the higher priority stays
// on top and hands down its pending change before its child is replaced.
int BusyTime::merge(int left, int right) {
    if (left < 0) return right;
    if (right < 0) return left;
    if (nodes_[std::size_t(left)].priority > nodes_[std::size_t(right)].priority) {
        handDown(left);
        nodes_[std::size_t(left)].right = merge(nodes_[std::size_t(left)].right, right);
        sum(left);
        return left;
    }
    handDown(right);
    nodes_[std::size_t(right)].left = merge(left, nodes_[std::size_t(right)].left);
    sum(right);
    return right;
}

// A change to a whole subtree moves all its counts alike, so the pieces with the least count stay
// the same and leastLength needs no update.
void BusyTime::shift(int tree, int by) {
    if (tree < 0) return;
    Node& node = nodes_[std::size_t(tree)];
    node.count += by;
    node.least += by;
    node.pending += by;
}

void BusyTime::handDown(int tree) {
    Node& node = nodes_[std::size_t(tree)];
    if (node.pending == 0) return;
    shift(node.left, node.pending);
    shift(node.right, node.pending);
    node.pending = 0;
}

// Called once the node's own change was handed down, so its children's counts are whole.
void BusyTime::sum(int tree) {
    Node& node = nodes_[std::size_t(tree)];
    node.total = node.length;
    node.least = node.count;
    node.leastLength = node.length;
    for (const int child : {node.left, node.right}) {
        if (child < 0) continue;
        const Node& below = nodes_[std::size_t(child)];
        node.total += below.total;
        if (below.least < node.least) {
            node.least = below.least;
            node.leastLength = below.leastLength;
        } else if (below.least == node.least) {
            // Parts that tie for the least count pool their lengths: an uncovered 10 on each side
            // makes 20.
            node.leastLength += below.leastLength;
        }
    }
}

int BusyTime::first(int tree) const {
    while (nodes_[std::size_t(tree)].left >= 0) tree = nodes_[std::size_t(tree)].left;
    return tree;
}

int BusyTime::last(int tree) const {
    while (nodes_[std::size_t(tree)].right >= 0) tree = nodes_[std::size_t(tree)].right;
    return tree;
}

int BusyTime::make(std::int64_t tick) {
    Node node;
    node.tick = tick;
    node.ends = 1;
    // Random priorities keep the tree balanced whatever order the ticks come in.
    seed_ = seed_ * 6364136223846793005ull + 1442695040888963407ull;
    node.priority = std::uint32_t(seed_ >> 32);
    if (free_.empty()) {
        nodes_.push_back(node);
        return int(nodes_.size() - 1);
    }
    const int reused = free_.back();
    free_.pop_back();
    nodes_[std::size_t(reused)] = node;
    return reused;
}

} // namespace shrinkwell
