/*
 * Checks what a media item's cell shows besides its name: badges, displayed size, status help and
 * the mark on its tile. The tests build items in memory, pass them with the user's choices to
 * stateless functions and compare whole results, so the order of the badges counts too. The badges
 * and the help sentence are worked out separately from the same item, which is why the unreadable
 * file is put through both.
 */
#include "appmodel/collection/MediaCellBadge.h"
#include "appmodel/collection/MediaCellStatus.h"
#include "archive/OutputName.h"

#include <gtest/gtest.h>

using namespace shrinkwell;

namespace {

using Tone = MediaCellBadge::Tone;

MediaItem video(std::vector<MediaRisk> risks) {
    MediaItem item;
    item.kind = MediaKind::video;
    item.risks = std::move(risks);
    return item;
}

MediaItem itemOfPhoto(PhotoCandidate candidate) {
    MediaItem item;
    item.kind = MediaKind::photo;
    item.photo = std::move(candidate);
    return item;
}

} // namespace

// A file that could not be read says so first, in its badge and in its Status column, and pointing
// at it tells why, whatever its status.
TEST(MediaCellBadges, AFileThatCannotBeReadSaysSoAndWhy) {
    // The same file is tried with a problem and then without one, so the difference in badge,
    // status and help can come from nothing but the problem.
    LocalFile file;
    file.path = "/clips/broken.mp4";
    file.problem = "\u201Cbroken.mp4\u201D could not be read as a video.";
    const MediaItem broken(file);
    const auto badges = MediaCellBadge::of(broken, false, false);
    ASSERT_FALSE(badges.empty());
    EXPECT_EQ(badges[0], (MediaCellBadge{"Cannot be read", Tone::breaking, "exclamationmark.triangle"}));
    EXPECT_EQ(MediaCellStatus::unreadable(broken), "Cannot be read");
    // This must run before the reset below, because the expected text is read out of file.problem
    // itself.
    EXPECT_EQ(MediaCellStatus::help(StatusLabelKind::none(), broken, false, false), *file.problem);
    file.problem.reset();
    EXPECT_TRUE(MediaCellBadge::of(MediaItem(file), false, false).empty());
    EXPECT_EQ(MediaCellStatus::unreadable(MediaItem(file)), std::nullopt);
    EXPECT_EQ(MediaCellStatus::help(StatusLabelKind::none(), MediaItem(file), false, false), std::nullopt);
}

TEST(MediaCellBadges, VideoBadgesNameOnlyWhatTheCopyLosesOrCarries) {
    // Dolby Vision that is kept, and HDR, cost the copy nothing worth a badge, so the list is
    // empty. The other Dolby Vision risk below does give one, as a caveat.
    EXPECT_TRUE(MediaCellBadge::of(video({MediaRisk::dolbyVisionKept(84), MediaRisk::hdr()}), false, false).empty());
    const auto badges = MediaCellBadge::of(
        video({MediaRisk::dolbyVision(5), MediaRisk::slomo(), MediaRisk::cinematic(), MediaRisk::timelapse()}), false,
        false);
    const std::vector<MediaCellBadge> expected{{"DV", Tone::caveat, std::nullopt},
                                               {"Slo-mo", Tone::feature, "slowmo"},
                                               {"Cinematic", Tone::feature, "video"},
                                               {"Time-lapse", Tone::feature, "timelapse"}};
    EXPECT_EQ(badges, expected);
}

TEST(MediaCellBadges, PhotoBadgesFollowThePngAndRawChoices) {
    // In the calls below the second argument is the PNG choice and the third is the RAW choice.
    // The JPEG's pair answers to the third, the PNG to the second.
    PhotoCandidate pair;
    pair.filename = "IMG_1.JPG";
    pair.uniformTypeIdentifier = "public.jpeg";
    pair.hasRAWPair = true;
    pair.mediaSubtypes = PhotoSubtype::live;
    // Converting RAW makes the pair a caveat; leaving it makes it kept.
    EXPECT_EQ(MediaCellBadge::of(itemOfPhoto(pair), false, true),
              (std::vector<MediaCellBadge>{{"Live Photo", Tone::feature, "livephoto"},
                                           {"RAW + JPEG", Tone::caveat, "r.square.on.square"}}));
    // Index 1 is the RAW + JPEG badge, since Live Photo comes first. Its tone alone depends on the
    // choice; the badge stays.
    EXPECT_EQ(MediaCellBadge::of(itemOfPhoto(pair), false, false)[1].tone, Tone::kept);

    PhotoCandidate png;
    png.filename = "Screenshot.png";
    png.uniformTypeIdentifier = "public.png";
    png.isEdited = true;
    EXPECT_EQ(MediaCellBadge::of(itemOfPhoto(png), false, false),
              (std::vector<MediaCellBadge>{{"PNG", Tone::kept, std::nullopt}, {"Edited", Tone::feature, std::nullopt}}));
    // With PNG conversion chosen, one of the two badges above goes, as the file is no longer left
    // as it is.
    EXPECT_EQ(MediaCellBadge::of(itemOfPhoto(png), true, false).size(), 1u);
}

TEST(DisplayedSizes, ProbeRotationTurnsTheSizeAndItsShape) {
    // An odd number of quarter turns swaps width and height, whatever the sign or the number of
    // full turns: 450 is 360 + 90 and swaps, while 180 leaves 1920×1080 as it is.
    struct Case {
        int rotation;
        std::string text;
    } cases[] = {{-90, "1080×1920"}, {270, "1080×1920"}, {450, "1080×1920"}, {180, "1920×1080"}, {0, "1920×1080"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        MediaItem item = video({});
        item.probe = ProbeResult{};
        item.probe->width = 1920;
        item.probe->height = 1080;
        item.probe->rotation = c.rotation;
        EXPECT_EQ(DisplayedSize::of(item).text(), c.text);
    }
    // A height without a width is no size: the text is a dash, and the shape falls back to a
    // square so that a layout still has a ratio to work with.
    MediaItem unknown = video({});
    unknown.height = 600;
    EXPECT_EQ(DisplayedSize::of(unknown).text(), "—");
    EXPECT_DOUBLE_EQ(DisplayedSize::of(unknown).aspect(), 1);
    // Without a probe the item's own width and height are used: 3000 / 2000 = 1.5.
    MediaItem still = itemOfPhoto({});
    still.width = 3000;
    still.height = 2000;
    EXPECT_DOUBLE_EQ(DisplayedSize::of(still).aspect(), 1.5);
}

TEST(MediaCellBadges, RowBadgesFitAfterTheNameWhichGivesWayToThem) {
    using Fit = MediaCellBadge::RowFit;
    // A row keeps 6 before the badges and 4 between them, and the name keeps at least 80, or its
    // full width if that is less. For widths 30 and 40 in a column of 150, one badge leaves 150 −
    // 6 − 30 = 114, but two would leave 150 − 6 − 74 = 70, so one is shown. In the last case 130 −
    // 6 − 90 = 34 is enough, as the name needs just 30.
    struct Case {
        std::vector<double> widths;
        double name, column;
        Fit fit;
    } cases[] = {
        {{}, 100, 300, {0, 100}},
        {{30, 40}, 100, 300, {2, 100}},       // room for all: the name keeps its width
        {{30, 40}, 200, 150, {1, 114}},       // the second would need 80 + 6 + 34 + 40
        {{30, 40, 50}, 200, 170, {2, 90}},    // 170 − 6 − 70 − 4 left for the name
        {{100, 20}, 200, 150, {0, 150}},      // the first does not fit: none does, even the smaller one after it
        {{90}, 30, 130, {1, 30}},             // a short name needs less room before the badges
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(MediaCellBadge::fitInRow(cases[i].widths, cases[i].name, cases[i].column), cases[i].fit);
    }
}

TEST(MediaCellStatusHelp, SaysWhereTheCopyIsAndWhatAnEarlierCopyIs) {
    using MediaCellStatus::help;
    // The three flags say, in order, whether the copy goes into the library, whether the item is
    // itself a compressed copy, and whether it is a photo. Each sentence reads only some of them:
    // a finished job depends on the first, an earlier one on the other two.
    EXPECT_EQ(help(StatusLabelKind::done(), true, false, true),
              "Done: the compressed copy is in the library, next to the original");
    EXPECT_EQ(help(StatusLabelKind::done(), false, false, false), "Done: the compressed copy is in the Compressed folder");
    EXPECT_EQ(help(StatusLabelKind::processedEarlier(), false, true, false), "This is a compressed copy made by Pressbloom");
    EXPECT_EQ(help(StatusLabelKind::processedEarlier(), false, false, true),
              "Processed earlier: Pressbloom already made a compressed copy of this photo");
    EXPECT_EQ(help(StatusLabelKind::encoding(0.3), false, false, false), "Compressing now");
    // No status and a running estimate have nothing to explain, so there is no help text even with
    // a flag set.
    EXPECT_EQ(help(StatusLabelKind::none(), true, false, false), std::nullopt);
    EXPECT_EQ(help(StatusLabelKind::estimating(), true, false, false), std::nullopt);
}

TEST(MediaCellStatusHelp, ReadsWhereTheCopyGoesAndWhetherItIsACopyFromTheItem) {
    using MediaCellStatus::help;
    MediaItem library;
    library.source = MediaSource::photos("A/L0/001");
    library.filename = "IMG_1.HEIC";
    MediaItem file = library;
    file.source = MediaSource::file("/videos/clip.mov");
    file.filename = "clip.mov";
    // The copy shares its source with the file above and differs in its name alone, so the name is
    // what marks it as a copy. Building it with OutputName keeps the test in step with the naming
    // rule.
    MediaItem copy = file;
    copy.filename = OutputName::copyName("clip", "mov");
    const char* const inLibrary = "Done: the compressed copy is in the library, next to the original";
    const char* const inFolder = "Done: the compressed copy is in the Compressed folder";
    EXPECT_EQ(help(StatusLabelKind::done(), library, true, true), inLibrary);
    EXPECT_EQ(help(StatusLabelKind::done(), library, false, true), inFolder);
    EXPECT_EQ(help(StatusLabelKind::done(), file, true, false), inFolder) << "only library items go into the library";
    EXPECT_EQ(help(StatusLabelKind::processedEarlier(), copy, false, false), "This is a compressed copy made by Pressbloom");
    EXPECT_EQ(help(StatusLabelKind::processedEarlier(), file, false, false),
              "Processed earlier: Pressbloom already made a compressed copy of this video");
}

TEST(MediaCellStatusTileMark, EveryStatusButNoneMarksItsTileARunningJobIncluded) {
    using Mark = MediaCellStatus::TileMark;
    using Disc = Mark::Disc;
    // The progress inside an encoding status does not affect its mark. A job done now and one
    // processed earlier share the green checkmark, so the tile does not tell them apart; the help
    // text does.
    const std::pair<StatusLabelKind, std::optional<Mark>> cases[] = {
        {StatusLabelKind::none(), std::nullopt},
        {StatusLabelKind::encoding(0.4), Mark{"arrow.triangle.2.circlepath", Disc::dim}},
        {StatusLabelKind::queued(), Mark{"clock", Disc::dim}},
        {StatusLabelKind::done(), Mark{"checkmark", Disc::green}},
        {StatusLabelKind::processedEarlier(), Mark{"checkmark", Disc::green}},
        {StatusLabelKind::failed(), Mark{"xmark", Disc::red}},
        {StatusLabelKind::cancelled(), Mark{"stop.circle", Disc::dim}},
        {StatusLabelKind::skipped(), Mark{"minus", Disc::dim}},
        {StatusLabelKind::estimating(), Mark{"gauge.with.dots.needle.33percent", Disc::dim}},
    };
    for (const auto& [status, mark] : cases) {
        SCOPED_TRACE(int(status.value));
        EXPECT_EQ(MediaCellStatus::tileMark(status), mark);
    }
}
