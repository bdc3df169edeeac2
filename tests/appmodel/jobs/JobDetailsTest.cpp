/*
 * Checks the text that the job inspector shows for a job's encoder, output size, result and Live
 * Photo parts. Jobs are built in memory and passed to JobDetails functions, whose strings and rows
 * are compared with exact expected values. Where the original is now can come from the job's own
 * record or from a place passed in by the caller, and the tests pin which of the two wins.
 */
#include "JobsTestSupport.h"

#include "appmodel/jobs/JobDetails.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

TEST(JobInspectorRows, EncoderAndOutputSummaries) {
    auto job = test::job("v", JobStatus::completed, MediaSource::file("/v.mov"), [](EncodeJob& j) {
        j.snapshot.width = 1920;
        j.snapshot.height = 1080;
    });
    EXPECT_EQ(JobDetails::outputSizeSummary(job), "Original size \u00b7 1920 \u00d7 1080");
    // A zero width alone drops the dimensions, although the height is still 1080.
    job.snapshot.width = 0;
    EXPECT_EQ(JobDetails::outputSizeSummary(job), "Original size");

    const struct {
        Encoder profile;
        std::optional<Encoder> actual;
        std::string expected;
    } cases[] = {
        {Encoder::libx265, std::nullopt, "x265 medium, CRF 24"},
        {Encoder::hardware, Encoder::hardware, "Hardware (VAAPI)"},
        {Encoder::hardware, Encoder::libx265, "x265 (after Hardware (VAAPI))"},
        {Encoder::libx265, Encoder::libx265, "x265 medium, CRF 24"},
    };
    // One job is reused, so both encoder fields are set each time, an empty actual encoder
    // included. The full settings text appears when the actual encoder is absent or equals the
    // chosen one; a different one is named first, with the chosen one after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        job.profile.encoder = c.profile;
        job.result.actualEncoder = c.actual;
        EXPECT_EQ(JobDetails::encoderSummary(job), c.expected);
    }
}

TEST(JobInspectorRows, ResultRowsSayWhereCopyAndOriginalsAre) {
    auto job = test::deletableJob("p", [](EncodeJob& j) {
        j.options.importIntoPhotos = true;
        j.result.fieldsCopied = false;
        j.result.originalPath = "/orig/p.heic";
        // The first path repeats originalPath, yet the rows below show p.heic once. The second
        // file gets a row of its own with an empty label, which reads as a continuation of the row
        // above.
        j.result.originalPaths = std::vector<std::string>{"/orig/p.heic", "/orig/p.aae"};
    });
    const auto rows = JobDetails::resultRows(job, JobResultCopy{JobResultCopy::Photos{"p-copy"}});
    std::vector<std::string> lines;
    for (const auto& row : rows) lines.push_back(row.label + "=" + row.value);
    EXPECT_EQ(lines, (std::vector<std::string>{"Copy=In the library only", "Time=\u2014", "Originals kept=p.heic", "=p.aae",
                                               "Copy in the library=Imported and verified",
                                               "Title, caption, keywords=Not copied yet", "Original=In the library"}));
    EXPECT_EQ(rows[2].revealPath, "/orig/p.heic");
}

// The library, when it can be asked, says where the original is now: a record that it was moved to
// Recently Deleted says nothing of that being emptied since.
TEST(JobInspectorRows, TheOriginalRowFollowsTheLibrary) {
    using Place = JobDetails::OriginalPlace;
    const TimePoint movedAt = TimePoint{} + std::chrono::hours(24 * 9000);
    const auto job = test::deletableJob("p", [&](EncodeJob& j) {
        j.options.importIntoPhotos = true;
        j.result.originalDeletedAt = movedAt;
    });
    // Built with the same formatter as the row, so the expected text does not depend on how dates
    // are written where the test runs.
    const std::string moved = "In Recently Deleted since " + Format::abbreviatedDateTime(movedAt);
    const struct {
        const char* name;
        std::optional<Place> place;
        std::string value;
    } cases[] = {
        {"the library cannot be asked: the record", std::nullopt, moved},
        {"still in Recently Deleted", Place{Place::Kind::inRecentlyDeleted, movedAt}, moved},
        {"Recently Deleted emptied", Place{Place::Kind::removed}, "Removed from the library"},
        {"put back into the library", Place{Place::Kind::inLibrary}, "In the library"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The record of the move is the same in all four cases and only the place differs, so the
        // last two show that a given place overrides the record.
        const auto rows = JobDetails::resultRows(job, JobResultCopy{JobResultCopy::Photos{"p-copy"}}, c.place);
        EXPECT_EQ(rows.back().label, "Original");
        EXPECT_EQ(rows.back().value, c.value);
    }
}

TEST(JobInspectorRows, LivePairRowsWithAndWithoutSizes) {
    EXPECT_EQ(JobDetails::livePairRows(std::nullopt).front().value, "Not recorded");
    LivePairSizes sizes;
    // The video has a first size of 1000 but no second one, and that is enough for its row to read
    // "Not measured".
    sizes.parts = {{LivePartKind::photo, "IMG.HEIC", false, 100, 101}, {LivePartKind::video, "IMG.MOV", true, 1000, std::nullopt}};
    const auto rows = JobDetails::livePairRows(sizes);
    // This must stop the test on a wrong count, because rows[1] is read next.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].label, "Video");
    EXPECT_EQ(rows[1].value, "Not measured");
    EXPECT_EQ(rows[1].help, "IMG.MOV (edited): not measured");
    // One edited part out of two is enough to bring in this note.
    EXPECT_NE(JobDetails::livePairInfo(sizes).find("An edited Live Photo"), std::string::npos);
    EXPECT_EQ(JobDetails::livePairInfo(std::nullopt).find("An edited Live Photo"), std::string::npos);
}

} // namespace
} // namespace shrinkwell
