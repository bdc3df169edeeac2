/*
 * Steps, looks up, reveals and deletes rows of an in-memory list through a PreviewNavigator.
 * FakeList hands out callbacks that read its own vectors, so a test can change keys and the
 * navigator meets the new rows at its next call. attach returns a handle that each test holds in a
 * local: resetting it cuts the list off, and attaching another list puts the new one in charge. A
 * remembered position carries the stepping on when the shown key is no longer listed.
 */
#include "appmodel/preview/PreviewNavigator.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace shrinkwell {
namespace {

// A list of rows by item key; an empty source marks a row with nothing to preview.
struct FakeList {
    std::vector<std::string> keys;
    std::set<std::string> unpreviewable;
    std::vector<std::string> revealed;
    int focused = 0;

    // The lambdas capture this, so the FakeList has to stay alive and in place while the navigator
    // may call them; the tests declare it before the navigator. Without deletes the remove
    // callback stays empty, which is how a list says that it cannot delete.
    PreviewNavigator::List callbacks(bool deletes = false) {
        PreviewNavigator::List list{
            .count = [this] { return static_cast<int>(keys.size()); },
            .source = [this](int at) -> std::optional<MediaSource> {
                // The range check has to come first: both a negative index and one past the end
                // would otherwise read outside keys.
                if (at < 0 || at >= static_cast<int>(keys.size()) || unpreviewable.contains(keys[at])) return std::nullopt;
                return MediaSource::photos(keys[at]);
            },
            .index = [this](const std::string& key) -> std::optional<int> {
                auto found = std::find(keys.begin(), keys.end(), key);
                if (found == keys.end()) return std::nullopt;
                return static_cast<int>(found - keys.begin());
            },
            .reveal = [this](const std::string& key) { revealed.push_back(key); },
            .item = [](const std::string& key) -> std::optional<MediaItem> {
                MediaItem item;
                item.source = MediaSource::photos(key);
                return item;
            },
            .focus = [this] { ++focused; },
        };
        if (deletes)
            list.remove = [this](const std::string& key, std::function<void()> deleted) {
                // The row goes before deleted() is called, and both happen within the call, so a
                // test can check the flag and the keys right after requestDelete.
                std::erase(keys, key);
                deleted();
            };
        return list;
    }
};

// Reduces the neighbour to its source value, so a case can compare it with a plain key or with
// nullopt for "no neighbour".
std::optional<std::string> step(const PreviewNavigator& navigator, const std::string& key, int delta) {
    auto next = navigator.neighbour(key, delta);
    if (!next) return std::nullopt;
    return next->source.value;
}

TEST(PreviewNavigator, WithNothingAttachedItAnswersAsAnEmptyList) {
    PreviewNavigator navigator;
    EXPECT_FALSE(navigator.hasNeighbour("a", 1));
    EXPECT_FALSE(navigator.hasNeighbour("a", -1));
    EXPECT_FALSE(navigator.position("a"));
    EXPECT_FALSE(navigator.listItem("a"));
    EXPECT_FALSE(navigator.requestDelete("a", [] {}));
    navigator.returnFocus("a"); // nothing to call, nothing breaks
}

TEST(PreviewNavigator, SteppingSkipsRowsWithoutPreviewAndStopsAtTheEnds) {
    FakeList rows{{"a", "b", "c", "d"}, {"b"}};
    PreviewNavigator navigator;
    auto attached = navigator.attach(rows.callbacks());
    struct Case {
        std::string from;
        int delta;
        std::optional<std::string> to;
    };
    // From "a" by 1 the next row is "b", which has no source, so the search goes on to "c"; from
    // "c" by -1 it passes "b" again and ends at "a". A delta of 0 has no neighbour, not the row
    // itself.
    for (const auto& c : {Case{"a", 1, "c"}, Case{"c", -1, "a"}, Case{"c", 1, "d"}, Case{"d", 1, std::nullopt},
                          Case{"a", -1, std::nullopt}, Case{"a", 0, std::nullopt}}) {
        SCOPED_TRACE(c.from + " by " + std::to_string(c.delta));
        EXPECT_EQ(step(navigator, c.from, c.delta), c.to);
        EXPECT_EQ(navigator.hasNeighbour(c.from, c.delta), c.to.has_value());
    }
    // The position counts rows without a preview too: "c" is at index 2 of 4 although "b" is
    // skipped when stepping.
    EXPECT_EQ(navigator.position("c"), (PreviewNavigator::Position{2, 4}));
    EXPECT_FALSE(navigator.position("z"));
    EXPECT_EQ(navigator.listItem("c")->source, MediaSource::photos("c"));
}

// The shown item left the list (deleted, queued away, filtered out): stepping goes on from its place.
TEST(PreviewNavigator, SteppingResumesFromTheLastPositionOnceTheShownItemLeftTheList) {
    FakeList rows{{"a", "b", "c", "d"}};
    PreviewNavigator navigator;
    auto attached = navigator.attach(rows.callbacks());
    EXPECT_EQ(step(navigator, "b", 1), "c") << "no remembered position is needed while the key is listed";

    navigator.remember("b");
    EXPECT_EQ(navigator.lastPosition(), 1);
    std::erase(rows.keys, "b");
    // The rows are now a, c, d and the remembered index is 1. Forward gives the row at index 1
    // itself, "c"; adding the delta to the index would jump over it to "d". Backward gives index
    // 0, "a".
    EXPECT_EQ(step(navigator, "b", 1), "c") << "the row that took its place is next";
    EXPECT_EQ(step(navigator, "b", -1), "a");

    auto again = navigator.attach(rows.callbacks());
    EXPECT_FALSE(navigator.lastPosition()) << "a new list forgets the old position";
    EXPECT_FALSE(navigator.hasNeighbour("b", 1));
}

TEST(PreviewNavigator, ShowingRevealsTheRowAndFollowsItsPositionOnlyWhenListed) {
    FakeList rows{{"a", "b", "c"}};
    PreviewNavigator navigator;
    auto attached = navigator.attach(rows.callbacks());
    navigator.show("c");
    EXPECT_EQ(navigator.lastPosition(), 2);
    // An unlisted key is still passed on to reveal, but it has no index, so the last position
    // stays at 2.
    navigator.show("z");
    EXPECT_EQ(navigator.lastPosition(), 2);
    // Unlike show, returnFocus also calls focus, which is why the count below is 1 after three
    // calls.
    navigator.returnFocus("a");
    EXPECT_EQ(navigator.lastPosition(), 0);
    EXPECT_EQ(rows.revealed, (std::vector<std::string>{"c", "z", "a"}));
    EXPECT_EQ(rows.focused, 1);
}

TEST(PreviewNavigator, DeletingGoesThroughAListThatCanDelete) {
    FakeList rows{{"a", "b"}};
    PreviewNavigator navigator;
    auto readOnly = navigator.attach(rows.callbacks());
    EXPECT_FALSE(navigator.requestDelete("a", [] {}));

    // The read-only handle is still held here; the list attached last is the one that gets the
    // request.
    auto deleting = navigator.attach(rows.callbacks(true));
    bool deleted = false;
    EXPECT_TRUE(navigator.requestDelete("a", [&] { deleted = true; }));
    EXPECT_TRUE(deleted);
    EXPECT_EQ(rows.keys, (std::vector<std::string>{"b"}));
}

TEST(PreviewNavigator, AListThatIsGoneIsNoLongerAsked) {
    FakeList rows{{"a", "b"}};
    PreviewNavigator navigator;
    auto attached = navigator.attach(rows.callbacks());
    navigator.remember("a");
    ASSERT_TRUE(navigator.hasNeighbour("a", 1));
    // The remembered position of "a" does not help once the handle is released: without a list
    // there is nothing to step through or to reveal.
    attached.reset();
    EXPECT_FALSE(navigator.hasNeighbour("a", 1));
    EXPECT_FALSE(navigator.position("a"));
    navigator.show("a");
    EXPECT_TRUE(rows.revealed.empty());
}

} // namespace
} // namespace shrinkwell
