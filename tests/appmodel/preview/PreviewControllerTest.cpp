/*
 * Opens a PreviewController on made-up library items and checks the sizes, photo frames and stage
 * contents it reports. The services are stubs: the player's file is never found, and the encoder
 * returns computed sizes instead of compressing. Results arrive through the main queue, so what is
 * read before pumping is the waiting state and what is read after ready() is the measured one.
 * Estimates and the navigator live in the model, outside the controller.
 */
#include "appmodel/preview/PreviewController.h"
#include "appmodel/preview/PreviewStageContent.h"

#include "runtime/Numbers.h"

#include "../QueueingTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace shrinkwell {
namespace {

using ControllerChoice = PreviewSession::Choice;
using ControllerOutput = PhotoVariantsModel::Output;

MediaItem libraryPhoto(const std::string& id, std::int64_t bytes = 4'000'000, bool live = false) {
    auto candidate = test::jpegPhoto(id, bytes);
    if (live) candidate.mediaSubtypes = PhotoSubtype::live;
    return MediaItem(candidate);
}

// Controllers are locals of the tests, so they are destroyed before h and encodes, which they and
// the encoder's captured this refer to.
struct ControllerTest : ::testing::Test {
    void SetUp() override { h.main.pump(); }

    // The model is configured before anything is shown, and the item is put into the session
    // directly, so a test need not wait for it to be looked up. No player file is ever located, so
    // a video opened here stays without a player.
    std::unique_ptr<PreviewController> open(const MediaItem& item) {
        PreviewController::Services services;
        services.player.locate = [](const MediaItem&, bool, const std::function<void(double)>&) {
            return std::optional<std::filesystem::path>();
        };
        // Balanced is left out on purpose of the results, which makes it the quality that failed.
        // Multiplying before dividing keeps the integer arithmetic exact enough: 3000 bytes give
        // 3000 * 7 / 10 = 2100 for high and 3000 / 3 = 1000 for smaller. The paths are only named;
        // no file is written here.
        services.encoder = [this](const MediaItem& item, const std::filesystem::path& dir, PhotoResolution,
                                  std::stop_token) -> std::optional<ControllerOutput> {
            ++encodes;
            ControllerOutput out{dir / "IMG.JPG", item.sizeBytes, {}, {}};
            out.outputs[PhotoQuality::high] = {item.sizeBytes * 7 / 10, dir / "variant-high.heic", {}};
            out.outputs[PhotoQuality::smaller] = {item.sizeBytes / 3, dir / "variant-smaller.heic", {}};
            return out;
        };
        auto controller = std::make_unique<PreviewController>(h.main, item.source, std::move(services));
        controller->configure(h.model.get(), {});
        controller->show(item.source, item);
        controller->session().setItem(item);
        controller->load();
        return controller;
    }
    bool ready(PreviewController& c) {
        return test::pumpUntil(h.main, [&] { return c.variants().state() == PhotoVariantsModel::State::ready(); });
    }

    test::QueueingModel h;
    // Atomic, so the encoder may count from another thread than the one that reads it.
    std::atomic<int> encodes = 0;
};

// With 3000 bytes the expected savings are 1 - 1000 / 3000, rounded to 67%, and 1 - 2100 / 3000 =
// 30%.
TEST_F(ControllerTest, APreviewedPhotoShowsItsMeasuredSizesAndKeepsThemAsEstimates) {
    const auto item = libraryPhoto("p", 3000);
    auto c = open(item);
    EXPECT_FALSE(c->sizes(ControllerChoice::photo(PhotoQuality::high), item)) << "no size while the variants are made";
    EXPECT_EQ(c->photoFrame().waiting, PhotoFrame::Waiting::none);
    // The same choice is read twice: while the variants are pending it is compressing, and once
    // they are ready without a balanced output it is unavailable.
    c->session().choose(ControllerChoice::photo(PhotoQuality::balanced));
    EXPECT_EQ(c->photoFrame().waiting, PhotoFrame::Waiting::compressing);
    ASSERT_TRUE(ready(*c));
    EXPECT_EQ(c->sizes(ControllerChoice::photo(PhotoQuality::smaller), item)->saving, "−67%");
    EXPECT_EQ(c->sizes(ControllerChoice::photo(PhotoQuality::high), item)->saving, "−30%");
    EXPECT_FALSE(c->sizes(ControllerChoice::original(), item)->saving);
    // Balanced failed to encode: the stage says so instead of waiting forever.
    EXPECT_EQ(c->photoFrame().unavailable, "Could not be made");
    // The shown quality is decoded and then drawn.
    c->session().choose(ControllerChoice::photo(PhotoQuality::smaller));
    EXPECT_EQ(c->session().photoQuality(), PhotoQuality::smaller);

    // Another controller on the same photo reads the sizes stored by the first.
    const auto key = PhotoEstimateStore::key(item, PhotoQuality::high, PhotoResolution::automatic);
    // The key joins item, quality and resolution, so a size measured at another resolution would
    // not be found here. A missing key makes at() throw, which fails the test.
    EXPECT_EQ(h.model->photoEstimates().exact().at(key).estimatedBytes, 2100);
    c->close();
    // Once the variants are discarded, the 30% has to come from the stored 2100 bytes.
    c->variants().discard();
    EXPECT_EQ(c->sizes(ControllerChoice::photo(PhotoQuality::high), item)->saving, "−30%");
}

TEST_F(ControllerTest, StepsResolveOnlyTheLastSourceAndAVideoDropsThePhotoVariants) {
    std::vector<MediaItem> rows{libraryPhoto("a"), libraryPhoto("b"), test::photosVideo("v")};
    // The callbacks read rows by reference. rows is declared first and so outlives both the
    // attached list and the controller. A key that matches no row gives nullopt from index and
    // item.
    PreviewNavigator::List list{
        .count = [&] { return int(rows.size()); },
        .source = [&](int at) -> std::optional<MediaSource> { return rows.at(at).source; },
        .index = [&](const std::string& key) -> std::optional<int> {
            for (int i = 0; i < int(rows.size()); ++i)
                if (rows[i].id() == key) return i;
            return std::nullopt;
        },
        .item = [&](const std::string& key) -> std::optional<MediaItem> {
            for (const auto& row : rows)
                if (row.id() == key) return row;
            return std::nullopt;
        },
    };
    auto hold = h.model->previewNavigator().attach(std::move(list));
    auto c = open(rows[0]);
    EXPECT_EQ(c->place(), "1 of 3");
    ASSERT_TRUE(ready(*c));
    // Copied before stepping, because the variants forget their folder when they are dropped.
    const auto folder = *c->variants().directory();
    // Nothing is pumped between the two steps, so the middle photo is passed before queued work
    // for it can run.
    c->session().step(+1);
    c->session().step(+1);
    EXPECT_EQ(c->place(), "3 of 3");
    // The folder may go later than the step itself, so its removal is awaited. The pump after it
    // lets leftover callbacks land before the idle state is checked.
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return !std::filesystem::exists(folder); }));
    h.main.pump();
    EXPECT_EQ(c->variants().state(), PhotoVariantsModel::State::idle());
    EXPECT_FALSE(c->variants().key());
    EXPECT_EQ(c->session().item()->source, rows[2].source);
    EXPECT_LE(encodes, 2) << "the middle photo may start, but nothing after the video";
}

TEST_F(ControllerTest, AnEditedClipsSavingIsTakenFromEveryOriginalFileOfIt) {
    auto item = test::photosVideo("v");
    item.companionBytes = 150'000'000; // the camera original beside the render the copy is made from
    item.editBytes = 4'000;
    auto c = open(item);
    // The estimate is taken from the model itself, so the comparison below tests what the saving
    // is divided by and not the estimate's own accuracy.
    const auto rough = h.model->rowContext().videoEstimate(item, QualityLevel::standard).rough;
    ASSERT_TRUE(rough);
    const auto size = c->sizes(ControllerChoice::video(QualityLevel::standard), item);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->saving, "−" + percentText(1 - double(*rough) / double(item.originalBytes())));
}

TEST_F(ControllerTest, ALivePhotoAlwaysShowsItsStill) {
    const auto item = libraryPhoto("live", 5000, true);
    auto c = open(item);
    c->session().choose(ControllerChoice::photo(PhotoQuality::high));
    // Read before any pumping, so the high variant is still being made. The frame is marked live
    // but has nothing to show yet.
    const auto frame = c->photoFrame();
    EXPECT_TRUE(frame.isLive);
    EXPECT_FALSE(frame.shown);
    EXPECT_EQ(frame.waiting, PhotoFrame::Waiting::compressing);
}

// A photo whose picture cannot be had says so under the zoom buttons and the caption; a video
// without a player shows its loader's state, with neither.
TEST_F(ControllerTest, TheStageShowsWhatThereIsToShow) {
    using Kind = PreviewStageContent::Kind;
    auto photo = open(libraryPhoto("p")); // no picture services here: its picture fails
    const PreviewStageContent failed = photo->stageContent(false);
    EXPECT_EQ(failed.kind, Kind::failed);
    EXPECT_FALSE(failed.spinner);
    EXPECT_TRUE(failed.controls);
    ASSERT_TRUE(failed.caption);
    EXPECT_EQ(failed.caption->number, 1) << "the original is the first choice";
    EXPECT_FALSE(failed.resultBar);

    auto video = open(test::photosVideo("v"));
    const PreviewStageContent status = video->stageContent(false);
    EXPECT_EQ(status.kind, Kind::status);
    EXPECT_TRUE(status.isVideo());
    // One expectation for four fields: a single one being set fails it.
    EXPECT_FALSE(status.spinner || status.controls || status.caption || status.liveVideo);
}

} // namespace
} // namespace shrinkwell
