/*
 * Checks which videos the list shows and when it works them out again, and when the library's HDR
 * flags are believed. Items go in through setVideoItems, which fills the list at once, or as
 * candidates, which wait for a delayed rebuild. The tests read back the filtered ids, the library
 * count and the number of signals. Settings changes reach the list through the harness's main
 * queue, so a test pumps it, moves its clock or calls refilterVideoItems itself.
 */
#include "AppModelTestSupport.h"
#include "appmodel/HDRBitCheck.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

using test::ids;
using test::ModelHarness;

// The id doubles as the name a test expects back, so most ids spell out the size they are given.
MediaItem video(std::string id, std::int64_t width, std::int64_t height, std::vector<MediaRisk> risks = {}) {
    MediaItem item;
    item.source = MediaSource::photos(std::move(id));
    item.width = width;
    item.height = height;
    item.risks = std::move(risks);
    return item;
}

TEST(VideoList, ResolutionFilterSortsFullHDFromAboveAndDropsWhatIsTooSmallOrUnknown) {
    ModelHarness h;
    auto model = h.start();
    h.settings.setMinLongestSide(2560);
    // A side of 0 means the size is unknown: those two videos appear in no expected list, whatever
    // the filter.
    model->videoList().setVideoItems({video("1920x1080", 1920, 1080), video("1080x1920", 1080, 1920), video("1921x1080", 1921, 1080),
                          video("1080x1921", 1080, 1921), video("1920x1081", 1920, 1081),
                          video("2000x1000", 2000, 1000), video("2560x1440", 2560, 1440), video("0x1080", 0, 1080),
                          video("1920x0", 1920, 0)});
    struct Case {
        ResolutionFilter filter;
        std::vector<std::string> listed;
    };
    // 1921-wide and 1081-high videos are above full HD but shorter than the minimum long side.
    const Case cases[] = {
        {ResolutionFilter::all, {"1920x1080", "1080x1920", "2560x1440"}},
        {ResolutionFilter::fullHD, {"1920x1080", "1080x1920"}},
        {ResolutionFilter::aboveFullHD, {"2560x1440"}},
    };
    // Full HD videos are exempt from the minimum long side, so 1920x1080 stays listed although
    // 1920 is less than 2560. The library count follows this filter, unlike the type and album
    // filters.
    for (const auto& c : cases) {
        h.settings.setResolutionFilter(c.filter);
        model->videoList().refilterVideoItems();
        EXPECT_EQ(ids(model->videoList().filteredVideoItems()), c.listed) << rawValue(c.filter);
        EXPECT_EQ(model->videoList().libraryVideoCount(), static_cast<int>(c.listed.size()));
    }

    // With the minimum at 1920, 2000x1000 counts as above full HD although it has fewer pixels
    // (2,000,000 against 2,073,600). The sides decide, not the area.
    h.settings.setMinLongestSide(1920);
    h.settings.setResolutionFilter(ResolutionFilter::aboveFullHD);
    model->videoList().refilterVideoItems();
    EXPECT_EQ(ids(model->videoList().filteredVideoItems()),
              (std::vector<std::string>{"1921x1080", "1080x1921", "1920x1081", "2000x1000", "2560x1440"}));
}

TEST(VideoList, TypeAndAlbumFiltersLeaveTheLibraryCountAlone) {
    ModelHarness h;
    auto model = h.start();
    MediaItem file = video("ignored", 1920, 1080);
    file.source = MediaSource::file("/videos/a.mov");
    model->videoList().setVideoItems({video("slomo", 1920, 1080, {MediaRisk::slomo()}), video("plain", 1280, 720), file});
    EXPECT_EQ(model->videoList().libraryVideoCount(), 3);

    int countChanges = 0;
    // Connected after the items are set, so the count's first change is not among those expected
    // to be 0.
    auto connection = model->videoList().libraryVideoCountChanged.connect([&] { ++countChanges; });
    model->videoList().setVideoType(VideoTypeFilter::slomo);
    EXPECT_EQ(ids(model->videoList().filteredVideoItems()), (std::vector<std::string>{"slomo"}));
    model->videoList().setVideoType(std::nullopt);
    model->setAlbumContents(PhotoAlbumContents{{"plain", "/videos/a.mov"}, {}});
    // Files added from disk never belong to an album, even when the album names their path.
    EXPECT_EQ(ids(model->videoList().filteredVideoItems()), (std::vector<std::string>{"plain"}));
    // Empty album contents stand for an album with nothing in it, not for no album, so the list
    // becomes empty while the count stays 3.
    model->setAlbumContents(PhotoAlbumContents{});
    EXPECT_TRUE(model->videoList().filteredVideoItems().empty());
    EXPECT_EQ(model->videoList().libraryVideoCount(), 3);
    EXPECT_EQ(countChanges, 0);
}

TEST(VideoList, CandidateChangesInOneTurnLeadToOneRebuildThatSeesTheLastOne) {
    ModelHarness h;
    auto model = h.start();
    // Runs what the start left queued, so that the count below begins with the candidates.
    h.main.pump();
    int rebuilds = 0;
    auto connection = model->videoList().videoItemsChanged.connect([&] { ++rebuilds; });
    VideoCandidate first;
    first.id = "first";
    first.pixelWidth = 1920;
    first.pixelHeight = 1080;
    VideoCandidate second = first;
    second.id = "second";
    model->videoList().setCandidates({first});
    model->videoList().setCandidates({first, second});
    // Stops one millisecond short of the delay to show that neither call rebuilt the list early.
    // The advance of five seconds at the end would expose a second rebuild queued by the second
    // call.
    h.main.advance(VideoList::rebuildDelay - std::chrono::milliseconds(1));
    EXPECT_EQ(rebuilds, 0);
    h.main.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(ids(model->videoList().filteredVideoItems()), (std::vector<std::string>{"first", "second"}));
    h.main.advance(std::chrono::seconds(5));
    EXPECT_EQ(rebuilds, 1);
}

TEST(VideoList, ChangingTheMinimumLongSideRefiltersOnceAndAnEqualValueDoesNothing) {
    ModelHarness h;
    auto model = h.start();
    h.main.pump();
    model->videoList().setVideoItems({video("2000x1000", 2000, 1000)});
    int passes = 0;
    auto connection = model->videoList().filteredVideoItemsChanged.connect([&] { ++passes; });
    // This equals the value already in force, so no pass may follow even after the pump.
    h.settings.setMinLongestSide(2560);
    h.main.pump();
    EXPECT_EQ(passes, 0);
    // Two changes before one pump share a single pass, which sees 2000. The limit is inclusive: a
    // long side of exactly 2000 stays listed.
    h.settings.setMinLongestSide(1920);
    h.settings.setMinLongestSide(2000);
    h.main.pump();
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(model->videoList().libraryVideoCount(), 1);
}

TEST(HDRBitCheck, TrustsTheLibraryUnlessMoreThanFivePercentOfTwentyOrMoreDisagree) {
    auto make = [](int compared, int disagreements) {
        std::vector<VideoCandidate> candidates(compared);
        for (int i = 0; i < compared; ++i) {
            candidates[i].photosHDR = true;
            // The first `disagreements` candidates get a header that contradicts the library, the
            // rest one that agrees.
            candidates[i].headerHDR = i >= disagreements;
        }
        // Were this one counted, the case of 19 would reach 20 compared with 19 disagreeing, and
        // trust would be lost.
        VideoCandidate unknown;
        unknown.photosHDR = false; // one fact only: not compared
        candidates.push_back(unknown);
        return candidates;
    };
    struct Case {
        int compared, disagreements;
        bool trusted;
    };
    // Both limits are tested from either side: 19 compared are too few to judge, 1 of 20 and 5 of
    // 100 are exactly 5% and still trusted, 2 of 20 and 6 of 100 are more.
    for (auto c : {Case{0, 0, true}, Case{19, 19, true}, Case{20, 1, true}, Case{20, 2, false}, Case{100, 5, true},
                   Case{100, 6, false}})
        EXPECT_EQ(HDRBitCheck::trusts(make(c.compared, c.disagreements)), c.trusted)
            << c.compared << " compared, " << c.disagreements << " disagree";
}

} // namespace
} // namespace shrinkwell
