#include "JobsTestSupport.h"

#include "appmodel/jobs/HeldSpace.h"
#include "model/media/Format.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

using std::chrono::hours;

const TimePoint now = TimePoint{} + hours(24 * 20'000);

EncodeJob done(const char* id, std::int64_t original, const std::function<void(EncodeJob&)>& adjust) {
    return test::job(id, JobStatus::completed, MediaSource::photos(id), [&](EncodeJob& j) {
        j.result.sourceSize = original;
        j.result.outputSize = original / 4;
        adjust(j);
    });
}

// The saved figure counts an original as saved once its copy exists; the disk gets the space back
// only when the archive and the library's Recently Deleted let it go. What Recently Deleted holds is
// the library's word, not the jobs' record of the move.
TEST(HeldSpace, SaysWhereSavedSpaceIsStillOnDisk) {
    const auto archived = [](EncodeJob& j) { j.result.originalPath = "/out/Originals/a.mov"; };
    const auto moved = [](EncodeJob& j) { j.result.originalDeletedAt = now - hours(24 * 2); };
    const auto daysAgo = [](int days) { return now - hours(24 * days); };
    using Trash = std::map<std::string, TimePoint>;
    struct Case {
        const char* name;
        std::vector<EncodeJob> jobs;
        Trash recentlyDeleted;
        HeldSpace held;
    };
    const Case cases[] = {
        {"nothing held", {done("a", 1000, [](EncodeJob&) {})}, {}, {}},
        {"archived", {done("a", 1000, archived), done("b", 500, archived)}, {}, {1500, 0, std::nullopt}},
        {"in Recently Deleted until the latest leaves",
         {done("a", 1000, moved), done("b", 500, moved)},
         {{"a", daysAgo(10)}, {"b", daysAgo(2)}},
         {0, 1500, now + hours(24 * 28)}},
        {"Recently Deleted emptied", {done("a", 1000, moved), done("b", 500, moved)}, {}, {}},
        {"one of two emptied away", {done("a", 1000, moved), done("b", 500, moved)}, {{"b", daysAgo(2)}},
         {0, 500, now + hours(24 * 28)}},
        {"past 30 days: purged as the library opens", {done("a", 1000, moved)}, {{"a", daysAgo(31)}}, {}},
        {"other items in Recently Deleted hold none of the saved space", {done("a", 1000, moved)}, {{"z", daysAgo(1)}}, {}},
        {"an item compressed again is held once",
         {done("a", 1000, archived), done("a", 1000, [&](EncodeJob& j) {
              archived(j);
              j.run.finishedAt = now;
          })},
         {},
         {1000, 0, std::nullopt}},
        {"an original moved by the earlier job of an item compressed again",
         {done("a", 1000, moved), done("a", 1000, [](EncodeJob& j) { j.run.finishedAt = now; })},
         {{"a", daysAgo(2)}},
         {0, 1000, now + hours(24 * 28)}},
        {"failed jobs hold nothing", {test::job("f", JobStatus::failed, MediaSource::photos("f"), archived)}, {{"f", daysAgo(1)}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto held = HeldSpace::of(c.jobs, c.recentlyDeleted, now);
        EXPECT_EQ(held, c.held);
        EXPECT_EQ(held.text().empty(), held.isEmpty());
    }
}

TEST(HeldSpace, NamesBothPlacesInOneLine) {
    Format::setNumberLocale(std::locale::classic());
    const HeldSpace held{80'200'000, 76'200'000, now};
    EXPECT_EQ(held.text(), "80.2 MB kept in Originals \u00b7 76.2 MB in Recently Deleted until " + Format::date(now));
    EXPECT_EQ((HeldSpace{0, 76'200'000, now}).text(), "76.2 MB in Recently Deleted until " + Format::date(now));
    Format::setNumberLocale(std::nullopt);
}

} // namespace
} // namespace shrinkwell
