// The compact key set: membership, batch merges, single changes on a shared block, differences.
#include "runtime/KeySet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace shrinkwell;

namespace {

// Copies the keys out in the set's own order, so a comparison checks the order as well as the
// members.
std::vector<std::string> listed(const KeySet& keys) { return {keys.begin(), keys.end()}; }

} // namespace

// Repeats fall away and the order is by bytes, with the empty string as a key like others. The
// lookups that must miss are a prefix of a key (A/L0), a key with one more letter (file:/bb), and
// strings that would sort between two keys (0 and B).
TEST(KeySet, HoldsEachKeyOnceInOrderAndFindsOnlyWholeKeys) {
    const KeySet keys(std::vector<std::string>{"file:/b", "A/L0/001", "file:/b", "", "A"});
    EXPECT_EQ(listed(keys), (std::vector<std::string>{"", "A", "A/L0/001", "file:/b"}));
    const struct {
        const char* key;
        bool held;
    } cases[]{{"", true}, {"A", true}, {"A/L0/001", true}, {"file:/b", true}, {"A/L0", false},
              {"file:/", false}, {"file:/bb", false}, {"B", false}, {"0", false}};
    for (const auto& c : cases) EXPECT_EQ(keys.contains(c.key), c.held) << '"' << c.key << '"';
    // An empty set does not hold the empty key, though a set given that key does.
    EXPECT_FALSE(KeySet().contains(""));
}

TEST(KeySet, MergesBatchesAndSetsWithoutRepeats) {
    const KeySet first{"b", "d"};
    // The batch is unsorted, repeats a, and brings d, which is held already: b, d and e, a, d, a
    // give a, b, d, e.
    EXPECT_EQ(first.with({"e", "a", "d", "a"}), (KeySet{"a", "b", "d", "e"}));
    EXPECT_EQ(first.united(KeySet{"c", "d", "f"}), (KeySet{"b", "c", "d", "f"}));
    EXPECT_EQ(KeySet{}.united(first), first);
    EXPECT_EQ(first.with({}), first);
    EXPECT_EQ(first.size(), 2u) << "a merge leaves its sets as they were";
}

TEST(KeySet, ASingleChangeReachesOnlyTheCopyItIsMadeOn) {
    KeySet keys{"a", "b"};
    // Taken before the changes, so it shows whether they reach a set that shares the same keys.
    const KeySet kept = keys;
    keys.insert("c");
    keys.erase("a");
    // Erasing a key that is not held changes nothing.
    keys.erase("x");
    EXPECT_EQ(keys, (KeySet{"b", "c"}));
    EXPECT_EQ(kept, (KeySet{"a", "b"}));
    EXPECT_NE(keys, kept);
    keys.erase("b");
    keys.erase("c");
    EXPECT_TRUE(keys.empty());
    // A set emptied key by key equals one that never held a key.
    EXPECT_EQ(keys, KeySet{});
}

TEST(KeySet, DifferencesAreTheKeysOfOneSetOnly) {
    const struct {
        KeySet a, b;
        std::vector<std::string> differ;
    } cases[]{
        {{"a", "b", "c"}, {"b", "d"}, {"a", "c", "d"}},
        {{}, {"x"}, {"x"}},
        {{"x", "y"}, {"x", "y"}, {}},
        {{"ab"}, {"a", "abc"}, {"a", "ab", "abc"}},
    };
    // Differences from both sides arrive in one sorted run. In the last case ab against a and abc
    // gives a, ab, abc: a shared beginning does not make two keys equal.
    for (const auto& c : cases) {
        std::vector<std::string> seen;
        KeySet::forEachDifference(c.a, c.b, [&](std::string_view key) { seen.emplace_back(key); });
        EXPECT_EQ(seen, c.differ) << c.a << " / " << c.b;
    }
}

TEST(KeySet, AUnionOfTwoSetsReadsAsTheirMergedSet) {
    // Shares both sets' blocks: every reading must match the merged set's, overlapping keys once.
    const KeySet left{"a", "c", "e", "ab"}, right{"b", "c", "e", "f", "a0"};
    // Four keys and five with c and e in common make seven, so counting both sides in full would
    // give nine.
    const KeySet merged(std::vector<std::string>{"a", "c", "e", "ab", "b", "f", "a0"});
    const KeySet both = left.united(right);
    EXPECT_EQ(listed(both), listed(merged));
    EXPECT_EQ(both.size(), merged.size());
    // Compared both ways round, since the union may stand on either side of the comparison.
    EXPECT_EQ(both, merged);
    EXPECT_EQ(merged, both);
    for (const char* key : {"a", "ab", "a0", "b", "c", "e", "f", "", "d", "abc", "g"})
        EXPECT_EQ(both.contains(key), merged.contains(key)) << key;
    std::vector<std::string> differ;
    // The union reads a, a0, ab, b, c, e, f. Against a, d, f the shared a and f drop out, and d,
    // held only by the other set, comes in its place between c and e.
    KeySet::forEachDifference(both, KeySet{"a", "d", "f"}, [&](std::string_view key) { differ.emplace_back(key); });
    EXPECT_EQ(differ, (std::vector<std::string>{"a0", "ab", "b", "c", "d", "e"}));
    EXPECT_EQ(both.united(KeySet{"g", "a"}), merged.with({"g"})) << "a union of a union is merged";
    EXPECT_EQ(left.united(left), left);

    KeySet changed = both;
    // c is in both left and right, so erasing it must hide it from both: a change to one side
    // alone would leave it in the set.
    changed.erase("c");
    changed.insert("d");
    EXPECT_EQ(listed(changed), (std::vector<std::string>{"a", "a0", "ab", "b", "d", "e", "f"}));
    EXPECT_EQ(both, merged) << "a change to a copy of the union leaves it as it was";
}
