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

TEST(JobInspectorRows, LivePairRowsWithAndWithoutSizes) {
    EXPECT_EQ(JobDetails::livePairRows(std::nullopt).front().value, "Not recorded");
    LivePairSizes sizes;
    sizes.parts = {{LivePartKind::photo, "IMG.HEIC", false, 100, 101}, {LivePartKind::video, "IMG.MOV", true, 1000, std::nullopt}};
    const auto rows = JobDetails::livePairRows(sizes);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].label, "Video");
    EXPECT_EQ(rows[1].value, "Not measured");
    EXPECT_EQ(rows[1].help, "IMG.MOV (edited): not measured");
    EXPECT_NE(JobDetails::livePairInfo(sizes).find("An edited Live Photo"), std::string::npos);
    EXPECT_EQ(JobDetails::livePairInfo(std::nullopt).find("An edited Live Photo"), std::string::npos);
}

} // namespace
} // namespace shrinkwell
