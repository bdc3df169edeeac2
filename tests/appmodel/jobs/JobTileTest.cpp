/*
 * Turns encode jobs built in memory into tiles with JobTile::of and compares the texts and marks
 * each tile shows. One test walks a table of job outcomes, the other changes a single photo job
 * step by step. The jobs come from test::job, which fills in defaults and then runs the case's
 * adjuster, so a case states just what differs.
 */
#include "JobsTestSupport.h"

#include "appmodel/jobs/JobTile.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

TEST(JobTiles, ChipAndCornerMarkFollowTheJob) {
    // The returned adjuster captures by value because it runs after this lambda has returned. With
    // 10,000,000 bytes in and 4,000,000 out, 6,000,000 are saved: 6 MB, 60%. The snapshot still
    // says 1,000,000 bytes, so those figures must come from the result.
    const auto finished = [](std::optional<std::int64_t> output, bool noted = false) {
        return [=](EncodeJob& j) {
            j.result.sourceSize = 10'000'000;
            j.result.outputSize = output;
            if (noted) j.result.warnings = {"The copy has no chapter titles."};
        };
    };
    const struct {
        const char* name;
        EncodeJob job;
        std::string chip, chipWide;
        bool saving;
        MediaCellMark mark;
        StatusLabelKind status;
    } cases[] = {
        {"saved", test::job("a", JobStatus::completed, MediaSource::file("/a.mov"), finished(4'000'000)), "\u22126 MB",
         "\u22126 MB \u00b7 60%", true, MediaCellMark::none, StatusLabelKind::none()},
        {"grew", test::job("b", JobStatus::completed, MediaSource::file("/b.mov"), finished(12'000'000)), "0 B saved", "", false,
         MediaCellMark::none, StatusLabelKind::none()},
        {"no output size", test::job("c", JobStatus::completed, MediaSource::file("/c.mov"), finished(std::nullopt)), "", "",
         false, MediaCellMark::none, StatusLabelKind::none()},
        {"with notes", test::job("d", JobStatus::completed, MediaSource::file("/d.mov"), finished(4'000'000, true)),
         "\u22126 MB", "\u22126 MB \u00b7 60%", true, MediaCellMark::note, StatusLabelKind::none()},
        {"failed", test::job("e", JobStatus::failed), "", "", false, MediaCellMark::status, StatusLabelKind::failed()},
        {"kept as is", test::job("f", JobStatus::skipped), "", "", false, MediaCellMark::status, StatusLabelKind::skipped()},
        {"waiting", test::job("g", JobStatus::pending), "", "", false, MediaCellMark::none, StatusLabelKind::none()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const JobTile tile = JobTile::of(c.job);
        EXPECT_EQ(tile.chip, c.chip);
        EXPECT_EQ(tile.chipWide, c.chipWide);
        EXPECT_EQ(tile.chipIsSaving, c.saving);
        EXPECT_EQ(tile.mark, c.mark);
        EXPECT_EQ(tile.status, c.status);
        // The badge depends on completion alone, so it is expected even where the output grew or
        // its size is unknown.
        EXPECT_EQ(tile.qualityBadge.has_value(), c.job.run.status == JobStatus::completed);
    }
}

TEST(JobTiles, PhotosShowNoDurationAndAnUnknownSizeShowsADash) {
    auto photo = test::job("p", JobStatus::pending, MediaSource::photos("p"), [](EncodeJob& j) {
        j.kind = MediaKind::livePhoto;
        j.snapshot.sizeBytes = 0;
        j.snapshot.duration = Seconds(3);
    });
    EXPECT_TRUE(JobTile::of(photo).isPhoto);
    EXPECT_EQ(JobTile::of(photo).duration, "");
    EXPECT_EQ(JobTile::of(photo).size, "\u2014");
    // Nothing but the kind changes, so the three seconds hidden before now appear: the kind
    // decides, not the Photos source.
    photo.kind = MediaKind::video;
    EXPECT_EQ(JobTile::of(photo).duration, "0:03");
}

} // namespace
} // namespace shrinkwell
