/*
 * Checks the model that prepares a photo's compressed variants in a work folder and decodes them
 * for show. The tests hand it two steps of their own: an encode step that writes or merely names
 * files, and a decode step that can be held. prepare starts the encoding, and once the state has
 * left working, loadImage or loadImages starts decodes; a discard or the model's end may come
 * while either is running. Results are applied through the main queue, so tests pump before they
 * look at them.
 */
#include "appmodel/preview/PhotoVariantsModel.h"

#include "runtime/MadePaths.h"

#include "PumpMainQueue.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>

namespace shrinkwell {
namespace {

using VariantsOutput = PhotoVariantsModel::Output;

using VariantsState = PhotoVariantsModel::State;

MediaItem photosPhoto(const std::string& id, std::int64_t bytes, bool live = false) {
    PhotoCandidate photo;
    photo.id = id;
    photo.filename = id + ".HEIC";
    photo.sizeBytes = bytes;
    photo.isLocal = true;
    if (live) photo.mediaSubtypes = PhotoSubtype::live;
    MediaItem item(photo);
    // The size is set on both the candidate and the item; the Live Photo test reads it back as
    // originalBytes.
    item.sizeBytes = bytes;
    return item;
}

void touch(const std::filesystem::path& file) {
    // Creating the parents lets a late write bring back a folder that a discard already removed,
    // which the first test relies on.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

struct VariantsFixture : ::testing::Test {
    // Pumps until the model's work for the item has been applied.
    bool settled() {
        return test::pumpUntil(main, [&] { return model.state().value != VariantsState::Case::working; });
    }

    test::TempDir folder;
    ManualMainQueue main;
    // Set by each test before prepare; the model's step looks it up when it runs, so replacing it
    // changes the next preparation.
    std::function<std::optional<VariantsOutput>(const std::filesystem::path&, std::stop_token)> encode;
    // What the decoder saw. A preview's decodes may end after the preview (and this fixture) went:
    // they hold the record themselves.
    struct DecodeRecord {
        std::vector<std::filesystem::path> decoded;
        // Counted after the hold but before the picture is returned, so a count that is reached
        // does not mean the result has arrived on the main queue.
        std::size_t finished = 0;
        std::mutex mutex;
        // While set, decodes wait once started (a minute at most, so a failing test ends).
        bool holdDecodes = false;
        std::condition_variable decodesChanged;
    };
    std::shared_ptr<DecodeRecord> record = std::make_shared<DecodeRecord>();
    // These names must come after `record`, since they are bound to its fields when the fixture is
    // built.
    std::vector<std::filesystem::path>& decoded = record->decoded;
    std::mutex& mutex = record->mutex;
    bool& holdDecodes = record->holdDecodes;
    std::condition_variable& decodesChanged = record->decodesChanged;
    // Waits until `count` decodes have started.
    bool decodesStarted(std::size_t count) {
        std::unique_lock lock(mutex);
        // Compares with all starts since `decoded` was last cleared, so tests clear it before
        // counting afresh.
        return decodesChanged.wait_for(lock, std::chrono::minutes(1), [&] { return decoded.size() >= count; });
    }
    // The encode step goes through `this`, so the model is declared last and destroyed before the
    // members that step reads.
    PhotoVariantsModel model{main,
                             [this](const MediaItem&, const std::filesystem::path& dir, PhotoResolution,
                                    std::stop_token stop) { return encode(dir, stop); },
                             [record = record](const std::filesystem::path& file, std::stop_token) -> std::optional<Bitmap> {
                                 std::unique_lock lock(record->mutex);
                                 // Noted and announced before the hold, so a test can see a decode
                                 // that has started and is stuck.
                                 record->decoded.push_back(file);
                                 record->decodesChanged.notify_all();
                                 // The wait gives up the mutex, so the test and a second decode
                                 // can get in; without a hold it returns at once.
                                 record->decodesChanged.wait_for(lock, std::chrono::minutes(1),
                                                                 [&] { return !record->holdDecodes; });
                                 ++record->finished;
                                 // No file is read here: the name alone decides, so the encode
                                 // steps may return paths that were never written.
                                 if (file.filename() == "broken.heic") return std::nullopt;
                                 Bitmap b;
                                 b.width = b.height = 1;
                                 return b;
                             }};
};

// The exported original is the user's photo: work that ends after a discard must not leave its
// copy behind in the work folder.
TEST_F(VariantsFixture, WorkThatEndsAfterADiscardLeavesNoFolderBehind) {
    std::atomic<bool> release = false, started = false, ended = false;
    // The stop token is left unnamed: this step carries on after the discard, like an encoder in
    // the middle of a quality.
    encode = [&](const std::filesystem::path& dir, std::stop_token) -> std::optional<VariantsOutput> {
        touch(dir / "IMG_1.HEIC");
        started = true;
        // Held until the test lets it go (a minute at most, so a failing test ends).
        for (int ms = 0; !release && ms < 60'000; ++ms) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        touch(dir / "variant-high.heic"); // the quality under way finishes
        ended = true;
        // The fields are the exported source, its size, the variants and a Live Photo's video; a
        // variant holds its bytes, a still file and a video file.
        return VariantsOutput{dir / "IMG_1.HEIC", 10, {{PhotoQuality::high, {5, dir / "variant-high.heic", {}}}}, {}};
    };
    model.prepare(photosPhoto("a", 10), folder.path(), PhotoResolution::automatic, {});
    // Copied now, because the folder is still checked after the discard.
    const auto work = *model.directory();
    EXPECT_EQ(work.parent_path(), folder.path());
    EXPECT_TRUE(work.filename().string().starts_with("preview-"));
    ASSERT_TRUE(test::pumpUntil(main, [&] { return started.load(); }));
    model.discard();
    EXPECT_EQ(model.state(), VariantsState::idle());
    // First removal: the export goes while the encode step is still held.
    ASSERT_TRUE(test::pumpUntil(main, [&] { return !std::filesystem::exists(work / "IMG_1.HEIC"); }));
    release = true;
    // Second removal: the touch after the release made the folder again. `ended` alone is not
    // enough, as it is set before the step returns.
    ASSERT_TRUE(test::pumpUntil(main, [&] { return ended && !std::filesystem::exists(work); }));
    main.pump();
    EXPECT_EQ(model.state(), VariantsState::idle()) << "the stale result is dropped";
    EXPECT_TRUE(model.variants().empty());
}

// The work folder lies in the output root's Temp, which may be the user's folder: it is noted before
// it is made, so the start after a kill removes what the preview left there.
TEST_F(VariantsFixture, APreviewsWorkFolderLeftByAKillGoesAtTheNextStart) {
    const auto root = folder.path() / "root", temp = root / "Temp";
    std::filesystem::create_directories(temp);
    // The record lies beside the root, not in it, and is what links the two runs.
    const auto record = MadePaths::fileIn(folder.path() / "storage");
    encode = [](const std::filesystem::path& dir, std::stop_token) -> std::optional<VariantsOutput> {
        touch(dir / "variant-high.heic");
        return VariantsOutput{std::nullopt, 10, {{PhotoQuality::high, {5, dir / "variant-high.heic", {}}}}, {}};
    };
    {
        // Leaving the block stands for the kill: the use ends but the files stay, as the check
        // after it confirms.
        const MadePaths::Use killedRun(std::make_shared<MadePaths>(record, std::vector{root}, "killed-run"));
        model.prepare(photosPhoto("k", 10), temp, PhotoResolution::automatic, {});
        ASSERT_TRUE(settled());
    }
    const auto work = *model.directory();
    ASSERT_TRUE(std::filesystem::exists(work / "variant-high.heic"));
    // A fresh MadePaths reads the same record; the 1 is the work folder this preview made.
    EXPECT_EQ(MadePaths(record, {root}).sweep({.folders = {temp}}), 1);
    EXPECT_FALSE(std::filesystem::exists(work));
}

// A decode cannot stop midway (libheif's does not): a preview that closes goes at once, and the
// decode ends later with its picture going nowhere.
TEST(PhotoVariantsModel, ClosingWaitsForNoDecode) {
    struct Held {
        std::mutex mutex;
        std::condition_variable changed;
        bool started = false, released = false, finished = false;
    };
    // Owned jointly with the decode step, which still uses it after the model is gone.
    auto held = std::make_shared<Held>();
    ManualMainQueue main;
    test::TempDir folder;
    auto model = std::make_unique<PhotoVariantsModel>(
        main,
        [](const MediaItem&, const std::filesystem::path& dir, PhotoResolution, std::stop_token) {
            return std::optional<VariantsOutput>(
                VariantsOutput{dir / "IMG.JPG", 100, {{PhotoQuality::high, {80, dir / "variant-high.heic", {}}}}, {}});
        },
        [held](const std::filesystem::path&, std::stop_token) -> std::optional<Bitmap> {
            std::unique_lock lock(held->mutex);
            held->started = true;
            held->changed.notify_all();
            // Released by the test, or after a limit short enough that a close waiting for it fails in seconds.
            held->changed.wait_for(lock, std::chrono::seconds(10), [&] { return held->released; });
            held->finished = true;
            held->changed.notify_all();
            return Bitmap{.width = 1, .height = 1, .channels = 4, .pixels = std::vector<std::uint8_t>(4, 0)};
        });
    model->prepare(photosPhoto("p", 100), folder.path(), PhotoResolution::automatic, {});
    ASSERT_TRUE(test::pumpUntil(main, [&] { return model->state() == VariantsState::ready(); }, std::chrono::seconds(10)));
    model->loadImage(PhotoQuality::high);
    {
        std::unique_lock lock(held->mutex);
        // Closing before the decode began would prove nothing. The lock ends with this block, so
        // the reset does not run while the test keeps the decode from its mutex.
        ASSERT_TRUE(held->changed.wait_for(lock, std::chrono::seconds(10), [&] { return held->started; }));
    }
    model.reset();
    std::unique_lock lock(held->mutex);
    // `released` is still false here, so the decode can only have finished if the close took the
    // full 10 seconds.
    EXPECT_FALSE(held->finished) << "the close waited for the decode";
    held->released = true;
    held->changed.notify_all();
    ASSERT_TRUE(held->changed.wait_for(lock, std::chrono::seconds(10), [&] { return held->finished; }));
    lock.unlock();
    main.pump(); // the late picture finds no model
}

TEST_F(VariantsFixture, ALivePhotoKeepsItsStillAndReportsItsVideoSizes) {
    encode = [](const std::filesystem::path& dir, std::stop_token) -> std::optional<VariantsOutput> {
        return VariantsOutput{dir / "IMG.HEIC", 3000,
                      {{PhotoQuality::high, {2000, {}, dir / "live-high.mov"}},
                       {PhotoQuality::smaller, {1000, {}, dir / "live-smaller.mov"}}},
                      dir / "IMG.MOV"};
    };
    std::vector<std::tuple<PhotoQuality, std::int64_t, std::int64_t>> measured;
    model.prepare(photosPhoto("live", 5000, true), folder.path(), PhotoResolution::automatic,
                  [&](PhotoQuality q, std::int64_t o, std::int64_t v) { measured.emplace_back(q, o, v); });
    EXPECT_TRUE(model.stillUnchanged());
    ASSERT_TRUE(settled());
    EXPECT_EQ(model.state(), VariantsState::ready());
    EXPECT_EQ(model.originalBytes(), 5000);
    // The item's 5000 bytes less the 3000 of its video leave 2000 for the still; with the
    // 2000-byte high video that makes 4000. The smaller one would come to 1000 + 2000 = 3000.
    EXPECT_EQ(model.variants().at(PhotoQuality::high).bytes, 2000 + 2000) << "the still's 2000 bytes plus the video";
    EXPECT_FALSE(model.variants().at(PhotoQuality::high).file);
    EXPECT_EQ(model.originalVideoFile()->filename(), "IMG.MOV");
    // The reports compare video with video, 3000 against 2000 and 1000, without the still's share.
    EXPECT_EQ(measured, (std::vector<std::tuple<PhotoQuality, std::int64_t, std::int64_t>>{
                            {PhotoQuality::high, 3000, 2000}, {PhotoQuality::smaller, 3000, 1000}}));
    model.loadImages(std::nullopt);
    EXPECT_TRUE(model.decoding().empty()) << "a Live Photo decodes nothing";
}

TEST_F(VariantsFixture, OutcomesOfPreparing) {
    struct Case {
        const char* name;
        MediaItem item;
        std::optional<VariantsOutput> output;
        VariantsState state;
    };
    // No output means the original is not here, while an output without variants means that no
    // quality could be made.
    const std::vector<Case> cases{
        {"a local file", MediaItem(LocalFile{.path = "/p/a.jpg", .sizeBytes = 10}), VariantsOutput{},
         VariantsState::failed("Not a photo from the library")},
        {"not on this computer", photosPhoto("cloud", 10), std::nullopt, VariantsState::notLocal()},
        {"every quality failed", photosPhoto("bad", 10), VariantsOutput{{}, 10, {}, {}},
         VariantsState::failed("This photo could not be compressed")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int runs = 0;
        encode = [&](const std::filesystem::path&, std::stop_token) {
            ++runs;
            return c.output;
        };
        model.prepare(c.item, folder.path(), PhotoResolution::automatic, {});
        ASSERT_TRUE(settled());
        EXPECT_EQ(model.state(), c.state);
        model.prepare(c.item, folder.path(), PhotoResolution::automatic, {}); // the same item again
        main.pump();
        EXPECT_EQ(model.state(), c.state);
        // At most one, because the local file need not reach the encode step; 2 would mean that
        // the repeated call prepared the same item again.
        EXPECT_LE(runs, 1);
        if (c.item.source.kind == MediaSource::Kind::file) {
            EXPECT_FALSE(model.directory()) << "no work folder";
        }
    }
}

TEST_F(VariantsFixture, PicturesAreDecodedShownQualityFirstAndOnlyForTheCurrentPhoto) {
    encode = [](const std::filesystem::path& dir, std::stop_token) -> std::optional<VariantsOutput> {
        return VariantsOutput{dir / "IMG.JPG", 100,
                      {{PhotoQuality::high, {80, dir / "variant-high.heic", {}}},
                       {PhotoQuality::smaller, {40, dir / "broken.heic", {}}}},
                      {}};
    };
    model.prepare(photosPhoto("p", 100), folder.path(), PhotoResolution::automatic, {});
    ASSERT_TRUE(settled());
    model.loadImages(PhotoQuality::smaller); // balanced was not made: skipped
    // A failed decode must leave this set too, or the wait would time out.
    ASSERT_TRUE(test::pumpUntil(main, [&] { return model.decoding().empty(); }));
    EXPECT_EQ(model.images().size(), 1u);
    EXPECT_TRUE(model.images().contains(PhotoQuality::high));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(decoded.size(), 2u);
    }

    // Two decodes run at once: with three qualities the shown one is among the first two to
    // start, whichever thread starts first, and the last in order waits.
    encode = [](const std::filesystem::path& dir, std::stop_token) -> std::optional<VariantsOutput> {
        return VariantsOutput{dir / "IMG.JPG", 100,
                      {{PhotoQuality::high, {80, dir / "variant-high.heic", {}}},
                       {PhotoQuality::balanced, {60, dir / "variant-balanced.heic", {}}},
                       {PhotoQuality::smaller, {40, dir / "variant-smaller.heic", {}}}},
                      {}};
    };
    model.discard();
    model.prepare(photosPhoto("q", 100), folder.path(), PhotoResolution::automatic, {});
    ASSERT_TRUE(settled());
    {
        std::lock_guard lock(mutex);
        // Cleared and held under one lock before the load, so the count starts at zero and no
        // decode slips through.
        decoded.clear();
        holdDecodes = true;
    }
    model.loadImages(PhotoQuality::smaller);
    ASSERT_TRUE(decodesStarted(2));
    {
        std::lock_guard lock(mutex);
        std::set<std::string> started;
        for (const auto& file : decoded) started.insert(file.filename().string());
        // With smaller on show the order is smaller, high, balanced. The two held decodes take
        // both places, so balanced cannot be in the set yet.
        EXPECT_EQ(started, (std::set<std::string>{"variant-smaller.heic", "variant-high.heic"})) << "the shown quality first";
        holdDecodes = false;
    }
    decodesChanged.notify_all();
    ASSERT_TRUE(test::pumpUntil(main, [&] { return model.decoding().empty(); }));
    EXPECT_EQ(model.images().size(), 3u);
    {
        std::lock_guard lock(mutex);
        // Emptied so that decodesStarted(1) below can only be met by the new decode.
        decoded.clear();
    }
    // A decode that ends after a discard stores nothing.
    model.discard();
    model.prepare(photosPhoto("p", 100), folder.path(), PhotoResolution::automatic, {});
    ASSERT_TRUE(settled());
    {
        std::lock_guard lock(mutex);
        holdDecodes = true;
        // Five decodes have ended by now, two for the first photo and three for the second, so the
        // count restarts.
        record->finished = 0;
    }
    model.loadImage(PhotoQuality::high);
    ASSERT_TRUE(decodesStarted(1));
    model.discard();
    {
        std::lock_guard lock(mutex);
        holdDecodes = false;
    }
    decodesChanged.notify_all();
    // Waits on the decode step's own count, since the model has already let go of this decode.
    ASSERT_TRUE(test::pumpUntil(main, [&] {
        std::lock_guard lock(mutex);
        return record->finished == 1;
    }));
    main.pump();
    EXPECT_TRUE(model.images().empty());
    EXPECT_TRUE(model.decoding().empty());
}

} // namespace
} // namespace shrinkwell
