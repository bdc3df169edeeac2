// How handler error numbers are classified and how an outcome reads to the user.
#include "library/scripting/Outcome.h"

#include "FieldsPrinting.h"

#include <gtest/gtest.h>

using namespace shrinkwell::PhotosScripting;

// The number decides alone: without one the result is ok, even if there is a message. Five numbers
// have a kind of their own, and their message is dropped. Any other number tested is a failure
// that keeps number and message, with "unknown error" filling in for a missing message.
TEST(ScriptOutcome, ErrorNumbersAreClassified) {
    struct Case {
        std::optional<int> number;
        std::optional<std::string> message;
        Outcome expected;
    };
    const Case cases[] = {
        {std::nullopt, "whatever", Outcome::ok()},
        {-1744, std::nullopt, Outcome::of(Outcome::Kind::awaitingPermission)},
        {-1743, "refused", Outcome::of(Outcome::Kind::notPermitted)},
        {-1712, std::nullopt, Outcome::of(Outcome::Kind::timedOut)},
        {-600, std::nullopt, Outcome::of(Outcome::Kind::photosUnavailable)},
        {-609, "gone", Outcome::of(Outcome::Kind::photosUnavailable)},
        {-1728, "Can't get media item.", Outcome::failed(-1728, "Can't get media item.")},
        {-1728, std::nullopt, Outcome::failed(-1728, "unknown error")},
    };
    for (const auto& c : cases) {
        // A missing number is traced as 0, and both -1728 rows share one trace, so tell those two
        // apart by the printed message.
        SCOPED_TRACE(c.number ? *c.number : 0);
        EXPECT_EQ(Outcome::classify(c.number, c.message), c.expected);
    }
    // Proves that equality looks at the message too, which the -1728 rows above rely on.
    EXPECT_NE(Outcome::failed(1, "a"), Outcome::failed(1, "b"));
}

TEST(ScriptOutcome, WarningsSayWhatHappenedAndWhatToDo) {
    const std::string prefix = "Title, caption and keywords weren't copied";
    EXPECT_EQ(Outcome::ok().warning(prefix), std::nullopt);
    EXPECT_EQ(Outcome::of(Outcome::Kind::timedOut).warning(prefix),
              prefix + ": the library did not respond in time. Use “Copy Titles and Captions Again”.");
    EXPECT_EQ(Outcome::of(Outcome::Kind::photosUnavailable).warning(prefix),
              prefix + ": the library could not be reached. Open the library and use “Copy Titles and Captions Again”.");
    EXPECT_EQ(Outcome::failed(-1728, "Can't get media item.").warning(prefix),
              prefix + ": the library reported “Can't get media item.” (-1728). Use “Copy Titles and Captions Again”.");
    // Only the start and the closing advice are fixed for these two kinds; the wording between
    // them may change.
    for (auto kind : {Outcome::Kind::notPermitted, Outcome::Kind::awaitingPermission}) {
        auto text = Outcome::of(kind).warning(prefix);
        ASSERT_TRUE(text);
        EXPECT_TRUE(text->starts_with(prefix + ": ")) << *text;
        EXPECT_TRUE(text->ends_with("then use “Copy Titles and Captions Again”.")) << *text;
    }
}
