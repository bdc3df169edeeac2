/*
 * Checks how finished jobs, the library's list of recently deleted items and a point in time turn
 * into bytes still on disk, split by the place that holds them. HeldSpace::of does the sorting and
 * adding, and text() puts the result in one line. Runs of the same item share one original through
 * their source, while their copies are told apart by output path. The cases rest on this: an
 * original must be counted once per place, but every extra copy file adds to the total.
 */
#include "JobsTestSupport.h"

#include "appmodel/jobs/HeldSpace.h"
#include "model/media/Format.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

using std::chrono::hours;

// A fixed moment, 20,000 days after the clock's epoch, so day limits come out the same on every
// run.
const TimePoint now = TimePoint{} + hours(24 * 20'000);

// The copy is a quarter of the original, so 1000 bytes leave a copy of 250, the figure seen under
// inCompressed below. The adjustment runs last and can override the sizes set here.
EncodeJob done(const char* id, std::int64_t original, const std::function<void(EncodeJob&)>& adjust) {
    return test::job(id, JobStatus::completed, MediaSource::photos(id), [&](EncodeJob& j) {
        j.result.sourceSize = original;
        j.result.outputSize = original / 4;
        adjust(j);
    });
}

// The path serves as both id and source, and it is the path expected back in localOriginals.
EncodeJob local(const std::string& path, std::int64_t original) {
    return test::job(path.c_str(), JobStatus::completed, MediaSource::file(path), [&](EncodeJob& j) {
        j.result.sourceSize = original;
        j.result.outputSize = original / 4;
        j.result.outputPath = path + ".copy";
    });
}

// The saved figure counts an original as saved once its copy exists; the disk gets the space back
// only when the archive, the library and its Recently Deleted let it go. What Recently Deleted holds is
// the library's word, not the jobs' record of the move.
TEST(HeldSpace, SaysWhereSavedSpaceIsStillOnDisk) {
    const auto archived = [](EncodeJob& j) { j.result.originalPath = "/out/Originals/a.mov"; };
    const auto moved = [](EncodeJob& j) { j.result.originalDeletedAt = now - hours(24 * 2); };
    const auto daysAgo = [](int days) { return now - hours(24 * days); };
    const auto imported = [](EncodeJob& j) {
        j.result.importedAssetIdentifier = std::string(j.source.value) + "-copy";
        j.result.importVerified = true;
    };
    // A later run of "a" whose 300-byte copy took `path`.
    const auto runAgainInto = [](const char* path) {
        // The time matters as much as the path: with finishedAt set to now, this run is the latest
        // one of the item and its copy is the one counted as the saving.
        return [path](EncodeJob& j) {
            j.id = "a again";
            j.result.outputPath = path;
            j.result.outputSize = 300;
            j.run.finishedAt = now;
        };
    };
    using Trash = std::map<std::string, TimePoint>;
    struct Case {
        const char* name;
        std::vector<EncodeJob> jobs;
        Trash recentlyDeleted;
        HeldSpace held;
    };
    // An item leaves Recently Deleted 30 days after its deletion, and the date shown is that of
    // the last one to go: deleted 10 and 2 days ago they leave in 20 and 28 days, so 28 is
    // expected. An archived original counts in two places, since it lies in Originals and in the
    // library. An empty expectation means nothing is held.
    const Case cases[] = {
        {"nothing held", {done("a", 1000, moved)}, {}, {}},
        {"originals not moved out stay in the library", {done("a", 1000, [](EncodeJob&) {})}, {}, {.inLibrary = 1000}},
        {"archived", {done("a", 1000, archived), done("b", 500, archived)}, {}, {.inOriginals = 1500, .inLibrary = 1500}},
        {"in Recently Deleted until the latest leaves",
         {done("a", 1000, moved), done("b", 500, moved)},
         {{"a", daysAgo(10)}, {"b", daysAgo(2)}},
         {.inRecentlyDeleted = 1500, .recentlyDeletedUntil = now + hours(24 * 28)}},
        {"Recently Deleted emptied", {done("a", 1000, moved), done("b", 500, moved)}, {}, {}},
        {"one of two emptied away", {done("a", 1000, moved), done("b", 500, moved)}, {{"b", daysAgo(2)}},
         {.inRecentlyDeleted = 500, .recentlyDeletedUntil = now + hours(24 * 28)}},
        {"past 30 days: purged as the library opens", {done("a", 1000, moved)}, {{"a", daysAgo(31)}}, {}},
        {"other items in Recently Deleted hold none of the saved space", {done("a", 1000, moved)}, {{"z", daysAgo(1)}}, {}},
        {"an item compressed again is held once",
         {done("a", 1000, archived), done("a", 1000, [&](EncodeJob& j) {
              j.id = "a again";
              archived(j);
              j.run.finishedAt = now;
          })},
         {},
         {.inOriginals = 1000, .inLibrary = 1000}},
        {"an original moved by the earlier job of an item compressed again",
         {done("a", 1000, moved), done("a", 1000, [](EncodeJob& j) {
              // This later job has no deletion time of its own. The move recorded by the earlier
              // job has to apply to the item as a whole, or the original would be reported as
              // still in the library.
              j.id = "a again";
              j.run.finishedAt = now;
          })},
         {{"a", daysAgo(2)}},
         {.inRecentlyDeleted = 1000, .recentlyDeletedUntil = now + hours(24 * 28)}},
        {"an original moved by the earlier job of an item compressed again, then emptied away",
         {done("a", 1000, moved), done("a", 1000, [](EncodeJob& j) { j.run.finishedAt = now; })},
         {},
         {}},
        {"an imported copy's file kept in Compressed", {done("a", 1000, [&](EncodeJob& j) {
             imported(j);
             j.result.outputPath = "/out/Compressed/a.mov";
         })}, {}, {.inCompressed = 250, .inLibrary = 1000}},
        {"an imported copy removed from Compressed", {done("a", 1000, imported)}, {}, {.inLibrary = 1000}},
        {"a copy not imported is the one counted", {done("a", 1000, [](EncodeJob& j) { j.result.outputPath = "/out/Compressed/a.mov"; })}, {},
         {.inLibrary = 1000}},
        {"the copy of an earlier run stays beside the counted one",
         {done("a", 1000, [](EncodeJob& j) { j.result.outputPath = "/out/Compressed/a.mov"; }),
          done("a", 1000, runAgainInto("/out/Compressed/a 2.mov"))},
         {},
         {.inCompressed = 250, .inLibrary = 1000}},
        {"a run not imported again stays in Compressed beside the copy an earlier run imported",
         {done("a", 1000, [&](EncodeJob& j) {
              // The library holds an imported copy, so both files in Compressed are extra: 250 +
              // 300 = 550. In the case before this one nothing was imported, so the latest file is
              // the counted copy and only the earlier 250 is extra.
              imported(j);
              j.result.outputPath = "/out/Compressed/a.heic";
          }),
          done("a", 1000, runAgainInto("/out/Compressed/a 2.heic"))},
         {},
         {.inCompressed = 550, .inLibrary = 1000}},
        {"a later run that wrote over the earlier copy holds nothing more",
         {done("a", 1000, [](EncodeJob& j) { j.result.outputPath = "/out/Compressed/a.mov"; }),
          done("a", 1000, [](EncodeJob& j) {
              // Both runs name the same path, so there is one file on disk and it is the counted
              // copy. Adding up by job instead of by path would report 250 bytes that do not
              // exist.
              j.id = "a again";
              j.result.outputPath = "/out/Compressed/a.mov";
              j.run.finishedAt = now;
          })},
         {},
         {.inLibrary = 1000}},
        {"local originals stay in their folders", {local("/videos/trip/b.mov", 800), local("/videos/trip/c.mov", 200)}, {},
         {.inLocalFolders = 1000, .localOriginals = {"/videos/trip/b.mov", "/videos/trip/c.mov"}}},
        {"failed jobs hold nothing", {test::job("f", JobStatus::failed, MediaSource::photos("f"), archived)}, {{"f", daysAgo(1)}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto held = HeldSpace::of(c.jobs, c.recentlyDeleted, now);
        EXPECT_EQ(held, c.held);
        // The text must be empty exactly when nothing is held, so either one can be used to decide
        // whether the line is shown.
        EXPECT_EQ(held.text().empty(), held.isEmpty());
    }
}

TEST(HeldSpace, NamesEveryPlaceInOneLine) {
    // Fixes the decimal point for the literal sizes below; the nullopt at the end of the test
    // takes the setting back so it does not reach other tests.
    Format::setNumberLocale(std::locale::classic());
    const HeldSpace held{.inOriginals = 80'200'000, .inCompressed = 19'700'000, .inLibrary = 4'000'000,
                         .inRecentlyDeleted = 76'200'000, .recentlyDeletedUntil = now, .inLocalFolders = 19'100'000};
    EXPECT_EQ(held.text(), "80.2 MB kept in Originals \u00b7 19.7 MB of copies kept in Compressed \u00b7 4 MB of originals "
                           "still in the library \u00b7 76.2 MB in Recently Deleted until " + Format::date(now) +
                           " \u00b7 19.1 MB of local originals still in their folders");
    // Places that hold nothing are left out along with their separators. The extra parentheses
    // keep the macro from splitting the initializer at its commas.
    EXPECT_EQ((HeldSpace{.inRecentlyDeleted = 76'200'000, .recentlyDeletedUntil = now}).text(),
              "76.2 MB in Recently Deleted until " + Format::date(now));
    EXPECT_EQ(held.copiesAlreadyKeptText(), "Copies already here (19.7 MB) stay until you remove them.");
    Format::setNumberLocale(std::nullopt);
}

} // namespace
} // namespace shrinkwell
