// The controller's part in zoom: what it refuses and why, the loupe of a video made from short
// samples at the paused frame, and a finished job's copy beside its original.
#include "appmodel/preview/PreviewController.h"

#include "../QueueingTestSupport.h"
#include "PlayerClips.h"
#include "ProbeFixtures.h"

#include <gtest/gtest.h>

#include <atomic>

namespace shrinkwell {
namespace {

namespace fs = std::filesystem;

// The services hand out one real clip, so players run on a playable file while frames and encodes
// are faked and counted. They capture this, and the controllers are locals of the tests, so the
// fixture outlives them.
struct ControllerZoomTest : ::testing::Test {
    void SetUp() override {
        h.main.pump();
        fs::create_directories(root.path() / "Temp");
    }

    PreviewController::Services services() {
        PreviewController::Services s;
        s.player.locate = [this](const MediaItem&, bool, const std::function<void(double)>&) {
            return std::optional<fs::path>(clip);
        };
        s.player.makePlayer = [this] { return std::make_unique<Player>(h.main); };
        s.zoom.frame = [this](const fs::path&, double, std::stop_token) -> std::optional<Bitmap> {
            ++grabs;
            // Four by three pixels with four 8-bit channels need 4 * 3 * 4 = 48 bytes, all zero
            // here.
            return Bitmap{4, 3, 4, 8, std::vector<std::uint8_t>(48)};
        };
        // The toolchain is empty because neither the probe nor the encode stub uses it.
        s.comparison = {
            .discover = [] { return Toolchain{}; },
            .locate = [this](const MediaItem&, bool, const std::function<void(double)>&) { return std::optional(clip); },
            .probe = [](const Toolchain&, const fs::path&, std::stop_token) {
                return test::playerClipProbe();
            },
            .encode = [this](const Toolchain&, const MediaItem&, const fs::path&, const ProbeResult&,
                             const EncodingProfile&, double, double, const fs::path& output,
                             const ComparisonModel::NoteHandler&, std::stop_token) {
                // A copy of the clip serves as the sample, so it can be played without compressing
                // anything. copy_file throws if the output already exists, so each encode needs a
                // path of its own.
                ++encodes;
                fs::copy_file(clip, output);
            },
            .workspace = [this] { return Workspace(root.path()); },
            .makePlayer = [this] { return std::make_unique<Player>(h.main); },
        };
        return s;
    }
    // The two seconds leave room for the seek to 1.2 below. The 900,000 bytes are simply a listed
    // size and need not match the file.
    MediaItem video() const {
        MediaItem item;
        item.source = MediaSource::file(clip.string());
        item.filename = "clip.mp4";
        item.kind = MediaKind::video;
        item.duration = Seconds{2};
        item.sizeBytes = 900'000;
        return item;
    }
    std::unique_ptr<PreviewController> open(const MediaItem& item) {
        auto c = std::make_unique<PreviewController>(h.main, MediaSource(), services());
        c->configure(h.model.get(), {});
        c->show(item.source, item);
        return c;
    }
    bool pump(const std::function<bool()>& done) { return test::pumpUntil(h.main, done); }

    test::QueueingModel h;
    test::TempDir root;
    fs::path clip = test::playerClip();
    std::atomic<int> encodes = 0, grabs = 0;
};

TEST_F(ControllerZoomTest, TheVideoLoupeSamplesThePausedFrameAndANewSpotLetsTheOldPlayersGoFirst) {
    ASSERT_FALSE(clip.empty()) << "ffmpeg could not make the clip";
    auto c = open(video());
    // Both are awaited, because the player is dereferenced straight away below and has to be ready
    // before the loupe can freeze its frame.
    ASSERT_TRUE(pump([&] { return c->loader().player() && c->loader().state() == PlayerLoader::State::ready(); }));

    c->zoom().toggle(PreviewZoomModel::Mode::loupe);
    EXPECT_FALSE(c->loader().player()->isPlaying()) << "the loupe freezes the frame";
    ASSERT_TRUE(pump([&] { return c->zoom().images().size() == 4; })) << "the original's frame and three samples'";
    EXPECT_EQ(encodes, 3);
    EXPECT_EQ(c->comparison().columns().size(), 4u);
    // Slot 0 is the original, so Low sits at index 1 and also carries key 1. slotWithKey returns
    // the index of the slot, not its key.
    const auto slots = c->videoSlots(c->session().item().value());
    EXPECT_EQ(slots[1].title, "Low");
    EXPECT_EQ(slots[1].number, 1) << "Low carries key 1: the original has no key in a video's loupe";
    EXPECT_EQ(PreviewController::slotWithKey(slots, 1), 1);

    // Back to fit and into the loupe again at the same frame: the samples are reused.
    c->zoom().toggle(PreviewZoomModel::Mode::loupe);
    c->zoom().toggle(PreviewZoomModel::Mode::loupe);
    ASSERT_TRUE(pump([&] { return c->zoom().images().size() == 4; }));
    EXPECT_EQ(encodes, 3);

    // Another spot: the old spot's players stop before the new samples are made.
    c->zoom().toggle(PreviewZoomModel::Mode::loupe);
    bool sought = false;
    // The seek finishes through the queue. Entering the loupe before its callback could still take
    // the old frame, and the samples would then be reused instead of made anew.
    c->loader().player()->seek(1.2, true, [&](bool) { sought = true; });
    ASSERT_TRUE(pump([&] { return sought; }));
    c->zoom().toggle(PreviewZoomModel::Mode::loupe);
    // Checked before anything is pumped, so the old columns must be cleared within the toggle
    // itself and not by a later callback.
    EXPECT_TRUE(c->comparison().columns().empty()) << "no player of the old spot keeps running";
    ASSERT_TRUE(pump([&] { return c->zoom().images().size() == 4; }));
    // Three samples for the first spot and three for the second; the reopening in between added
    // none.
    EXPECT_EQ(encodes, 6);
}

TEST_F(ControllerZoomTest, RefusalsAndReferenceSizes) {
    auto photo = MediaItem(test::jpegPhoto("p", 3000));
    // This controller gets no model and is shown nothing, so the answers below depend on the item
    // passed in.
    auto c = std::make_unique<PreviewController>(h.main, MediaSource(), services());
    EXPECT_EQ(c->loupeDisabledReason(photo), "This photo is kept as is, so there is nothing to compare.")
        << "no variants are made for it";
    EXPECT_TRUE(c->zoomDisabledReason(photo));
    EXPECT_FALSE(c->zoomDisabledReason(video())) << "a video is never refused here";

    struct Case {
        ZoomSize listed;
        std::optional<ZoomSize> shown;
        ZoomSize reference;
    };
    // The shown size is used only for its shape. 1600 by 1200 is 4:3 like the listed size, which
    // is then kept. 1200 by 1600 is the same shape turned, so the listed sides are swapped. A
    // square matches neither, so the shown size itself is taken. With no size at all the result is
    // 1 by 1, which keeps both sides above zero.
    const Case cases[] = {
        {{4032, 3024}, ZoomSize{1600, 1200}, {4032, 3024}},
        {{4032, 3024}, ZoomSize{1200, 1600}, {3024, 4032}}, // listed as stored, shown turned
        {{4032, 3024}, ZoomSize{1000, 1000}, {1000, 1000}},
        {{0, 0}, std::nullopt, {1, 1}},
    };
    for (const auto& k : cases) EXPECT_EQ(PreviewController::reference(k.listed, k.shown), k.reference);

    auto unknown = video();
    // With no listed size and no probe the reference falls back to 1920 by 1080. Once a probe is
    // set its size is used, and a quarter turn swaps the sides to 1080 by 1920.
    unknown.width = unknown.height = 0;
    EXPECT_EQ(c->videoReference({}, unknown), (ZoomSize{1920, 1080}));
    ProbeResult turned;
    turned.width = 1920;
    turned.height = 1080;
    turned.rotation = -90;
    unknown.probe = turned;
    EXPECT_EQ(c->videoReference({}, unknown), (ZoomSize{1080, 1920}));
}

// A copy this program made is never compressed again: its loupe refuses with the panel's sentence
// and no versions are made for it, while an original beside it gets them.
TEST_F(ControllerZoomTest, TheLoupeRefusesACopyAndMakesNoVersionsOfIt) {
    auto s = services();
    // These give no picture: two return empty results, and the thumbnail service never calls back.
    // Making versions must therefore not wait for a picture.
    s.photo.cached = [](const MediaSource&, int) { return PhotoPreviewLoader::Picture(); };
    s.photo.large = [](const MediaSource&, std::stop_token) { return PhotoPreviewLoader::Large{}; };
    s.photo.thumbnail = [](const MediaSource&, int, std::function<void(PhotoPreviewLoader::Picture)>) {
        return std::function<void()>([] {});
    };
    // The encoder holds its own share of the counter, so the counter lives as long as the encoder
    // does, even past the end of this test.
    auto made = std::make_shared<std::atomic<int>>(0);
    // Counts the request and returns no output, since the test asks only whether versions were
    // requested.
    s.encoder = [made](const MediaItem&, const fs::path&, PhotoResolution, std::stop_token) {
        ++*made;
        return std::optional<PhotoVariantsModel::Output>();
    };
    auto c = std::make_unique<PreviewController>(h.main, MediaSource(), std::move(s));
    c->configure(h.model.get(), {});
    // Made once, before anything is shown. canLoupe has to look at the current item on each call,
    // since the same router answers false for the copy and true for the original.
    const auto router = c->keyRouter([] {});

    const MediaItem copy(test::jpegPhoto("IMG_2__Pressbloom"));
    const auto reason = h.model->rowContext().notCompressedReason(copy);
    ASSERT_TRUE(reason) << "the name marks a copy";
    c->show(copy.source, copy);
    // Gives queued work its turn, so that idle below means nothing was started and not merely that
    // nothing has run yet.
    h.main.pump();
    EXPECT_EQ(c->loupeDisabledReason(copy), reason);
    EXPECT_FALSE(router.canLoupe());
    EXPECT_EQ(c->variants().state(), PhotoVariantsModel::State::idle());

    const MediaItem original(test::jpegPhoto("IMG_2"));
    c->show(original.source, original);
    EXPECT_EQ(c->loupeDisabledReason(original), std::nullopt) << "while its versions are made";
    EXPECT_TRUE(router.canLoupe());
    // The counter is shared by both items, so one encode in total also shows that the copy caused
    // none.
    EXPECT_TRUE(pump([&] { return made->load() == 1; })) << "the original's versions are made";
}

TEST_F(ControllerZoomTest, AResultSwitchesSidesAndRefusesZoom) {
    ASSERT_FALSE(clip.empty()) << "ffmpeg could not make the clip";
    auto c = std::make_unique<PreviewController>(h.main, MediaSource(), services());
    c->configure(h.model.get(), {});
    int beeps = 0;
    c->beep = [&] { ++beeps; };
    ResultViewing result;
    result.quality = {1, "Medium"};
    // The copy's file and resultSource differ on purpose, which lets displayed() show which of the
    // two it takes.
    result.copy = {JobResultCopy::File{clip.string()}};
    result.resultSource = MediaSource::file("/out/clip-compressed.mp4");
    result.originalBytes = 900'000;
    c->showResult(result, {});
    EXPECT_EQ(c->displayed(), MediaSource::file(clip.string())) << "the copy's own file is shown";
    auto keys = c->keyRouter([] {});
    PreviewKeyRouter::Key two;
    two.text = "2";
    keys.handle(two);
    EXPECT_EQ(beeps, 1) << "no original to switch to";
    EXPECT_FALSE(c->result()->showsOriginal);
    // Zoom is asked once the copy's item is known, where it would otherwise be offered.
    ASSERT_TRUE(pump([&] { return c->session().item().has_value(); })) << "the copy's item never resolved";
    ASSERT_FALSE(c->zoomDisabledReason(*c->session().item())) << "the item alone would allow zoom";
    PreviewKeyRouter::Key z;
    z.text = "z";
    keys.handle(z);
    EXPECT_EQ(beeps, 2) << "zoom is refused while a result is shown";
    EXPECT_EQ(c->zoom().mode(), PreviewZoomModel::Mode::fit);

    // Both sides now point to the same clip, so showsOriginal is what tells which side is up.
    result.originalSource = MediaSource::file(clip.string());
    c->showResult(result, {});
    keys.handle(two);
    EXPECT_TRUE(c->result()->showsOriginal);
    EXPECT_EQ(c->session().current(), MediaSource::file(clip.string()));
    // A result has two sides: every other digit is refused and changes nothing.
    for (const char* digit : {"3", "9"}) {
        PreviewKeyRouter::Key other;
        other.text = digit;
        // Taken anew for each digit, so each must add exactly one beep.
        const int before = beeps;
        keys.handle(other);
        EXPECT_EQ(beeps, before + 1) << digit;
        EXPECT_TRUE(c->result()->showsOriginal) << digit;
    }

    // Stepping to a row that is no finished job leaves result viewing.
    c->show(MediaSource::file("/elsewhere.mov"), std::nullopt);
    EXPECT_FALSE(c->result());
}

} // namespace
} // namespace shrinkwell
