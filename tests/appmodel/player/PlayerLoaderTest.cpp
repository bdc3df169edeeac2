// The loader behind every inline player: locating the original, opening it, seeking, and never
// letting a late report of one load show over another state.
#include "appmodel/player/PlayerLoader.h"

#include "PlayerClips.h"
#include "PumpMainQueue.h"
#include "runtime/Error.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>

namespace shrinkwell {
namespace {

using LoaderState = PlayerLoader::State;
using Download = PlayerLoader::Download;
using Start = PlayerLoader::Start;

// The path doubles as a switch: the locate step in Harness acts on the values "missing" and
// "remote", and for other text gives back whatever `located` holds.
MediaItem itemAt(std::string path) {
    MediaItem item;
    item.source = MediaSource::file(std::move(path));
    return item;
}

// A locate step the test releases by hand, reporting progress from the worker thread.
struct Gate {
    std::mutex mutex;
    std::condition_variable wake;
    bool open = false;
    // Set by the loader's worker just before it waits, so a test can report progress while the
    // load is held.
    std::function<void(double)> progress;
    void release() {
        std::lock_guard lock(mutex);
        // Stays set, so a release that comes before the wait lets that wait return at once.
        open = true;
        wake.notify_all();
    }
    // Bounded, so a test that stops early still lets the loader join its worker.
    void wait() {
        std::unique_lock lock(mutex);
        wake.wait_for(lock, std::chrono::seconds(60), [&] { return open; });
    }
};

// The services capture `this`, so the loader is declared last: it is destroyed first, while the
// queue, the path and the gate its worker may still read are alive.
struct Harness {
    ManualMainQueue main;
    std::optional<std::filesystem::path> located;
    std::shared_ptr<Gate> gate;
    PlayerLoader loader{main, PlayerLoader::Services{
                                  .locate = [this](const MediaItem& item, bool allowDownload,
                                                   const std::function<void(double)>& progress)
                                      -> std::optional<std::filesystem::path> {
                                      // The copy keeps this load's gate alive when the test puts
                                      // another one, or none, into the member while the worker
                                      // still waits.
                                      if (auto g = gate) {
                                          g->progress = progress;
                                          g->wait();
                                      }
                                      if (item.source.value == "missing") throw std::runtime_error("Gone from the library.");
                                      // Runs after the gate opens. An empty path with downloads
                                      // forbidden ends in needsDownload, while the text of the
                                      // exception above becomes the failed state's message.
                                      if (item.source.value == "remote" && !allowDownload) return std::nullopt;
                                      return located;
                                  },
                                  .makePlayer = [this] { return std::make_unique<Player>(main); },
                              }};

    bool settles() {
        return test::pumpUntil(main, [&] { return loader.state().kind != LoaderState::Kind::loading; });
    }
};

TEST(PlayerLoader, OpensSeeksAndPlays) {
    auto clip = test::playerClip();
    ASSERT_FALSE(clip.empty()) << "ffmpeg could not make the clip";
    Harness h;
    h.located = clip;
    h.loader.load(itemAt(clip.string()), Download::never, Start::playing, 1.5);
    // Read before the first pump: load has to set this state itself, not leave it to the worker.
    EXPECT_EQ(h.loader.state(), LoaderState::loading("Opening\u2026"));
    ASSERT_TRUE(h.settles());
    ASSERT_EQ(h.loader.state(), LoaderState::ready());
    ASSERT_NE(h.loader.player(), nullptr);
    EXPECT_NEAR(h.loader.player()->currentTime(), 1.5, 0.05);
    EXPECT_TRUE(h.loader.player()->isPlaying());
    EXPECT_EQ(h.loader.file(), clip);

    h.loader.cancel();
    EXPECT_EQ(h.loader.state(), LoaderState::idle());
    EXPECT_EQ(h.loader.player(), nullptr);
    EXPECT_EQ(h.loader.file(), clip) << "the file keeps its last value";
}

// One loader goes through all four loads, so each ending must also give way to the next.
TEST(PlayerLoader, EndsInNeedsDownloadFailedOrUnplayable) {
    Harness h;
    h.loader.load(itemAt("remote"), Download::never, Start::playing, std::nullopt);
    ASSERT_TRUE(h.settles());
    EXPECT_EQ(h.loader.state(), LoaderState::needsDownload());

    h.loader.load(itemAt("missing"), Download::never, Start::playing, std::nullopt);
    ASSERT_TRUE(h.settles());
    EXPECT_EQ(h.loader.state(), LoaderState::failed("Gone from the library."));

    auto text = std::filesystem::path(testing::TempDir()) / "not-a-movie.mov";
    // The temporary stream closes at the end of the statement, so the text is written out before
    // the loader opens the file.
    std::ofstream(text) << "plain text";
    h.located = text;
    h.loader.load(itemAt("text"), Download::never, Start::playing, std::nullopt);
    ASSERT_TRUE(h.settles());
    EXPECT_EQ(h.loader.state(), LoaderState::failed(PlayerLoader::unplayable));
    EXPECT_EQ(h.loader.player(), nullptr);

    // A file the list already found unreadable shows the list's sentence, not a format's.
    auto cut = itemAt("cut");
    cut.metadata = MediaItem::MetadataState::failed("\u201Ccut.mp4\u201D could not be read as a video.");
    // `located` still names the text file, so a loader that ignored the metadata would end with
    // the unplayable sentence instead.
    h.loader.load(cut, Download::never, Start::playing, std::nullopt);
    ASSERT_TRUE(h.settles());
    EXPECT_EQ(h.loader.state(), LoaderState::failed(cut.metadata.message));
    EXPECT_EQ(h.loader.player(), nullptr);
}

TEST(PlayerLoader, ProgressOfAnOlderLoadOrAfterTheEndIsDropped) {
    auto clip = test::playerClip();
    ASSERT_FALSE(clip.empty()) << "ffmpeg could not make the clip";
    Harness h;
    h.located = clip;
    auto first = std::make_shared<Gate>();
    h.gate = first;
    h.loader.load(itemAt("remote"), Download::allowed, Start::paused, std::nullopt);
    EXPECT_EQ(h.loader.state(), LoaderState::loading("Downloading\u2026"));
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return bool(first->progress); }));
    // The share is cut to whole percent, not rounded: 0.457 is 45.7 and shows as 45, where
    // rounding would give 46.
    first->progress(0.457);
    h.main.pump();
    EXPECT_EQ(h.loader.state(), LoaderState::loading("Downloading 45%"));

    // Cancelled while downloading: a report that was already under way must not bring it back.
    auto lateOfFirst = first->progress;
    h.loader.cancel();
    lateOfFirst(0.9);
    h.main.pump();
    EXPECT_EQ(h.loader.state(), LoaderState::idle());
    first->release();

    // A newer load still downloading: the older load's late report leaves its text alone.
    auto second = std::make_shared<Gate>();
    h.gate = second;
    h.loader.load(itemAt("remote"), Download::allowed, Start::paused, std::nullopt);
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return bool(second->progress); }));
    // If this got through, the text would show 90%. The second load's own report below proves that
    // progress still works.
    lateOfFirst(0.9);
    h.main.pump();
    EXPECT_EQ(h.loader.state(), LoaderState::loading("Downloading\u2026"));
    second->progress(0.3);
    h.main.pump();
    EXPECT_EQ(h.loader.state(), LoaderState::loading("Downloading 30%"));
    second->release();

    // A newer load runs to ready; the older load's reports arriving later change nothing.
    h.gate = nullptr;
    h.loader.load(itemAt(clip.string()), Download::allowed, Start::paused, std::nullopt);
    ASSERT_TRUE(h.settles());
    ASSERT_EQ(h.loader.state(), LoaderState::ready());
    lateOfFirst(1.0);
    h.main.pump();
    EXPECT_EQ(h.loader.state(), LoaderState::ready());
}

TEST(PlayerLoader, ASecondLoadWinsOverTheFirst) {
    auto clip = test::playerClip();
    ASSERT_FALSE(clip.empty()) << "ffmpeg could not make the clip";
    Harness h;
    h.located = clip;
    int readies = 0;
    // Adds one for each change signalled while the state is ready, so a player published by the
    // first load too would make two.
    auto watch = h.loader.changed.connect([&] { readies += h.loader.state() == LoaderState::ready(); });
    h.loader.load(itemAt("first"), Download::never, Start::playing, std::nullopt);
    // There is no pump between the two calls, so nothing the first load posts to the main queue
    // has run when the second replaces it.
    h.loader.load(itemAt("second"), Download::never, Start::playing, std::nullopt);
    ASSERT_TRUE(h.settles());
    // The condition is never met on purpose: the queue is pumped for the whole second, so a late
    // result of the first load has time to show.
    test::pumpUntil(h.main, [] { return false; }, std::chrono::seconds(1));
    EXPECT_EQ(h.loader.state(), LoaderState::ready());
    EXPECT_EQ(readies, 1) << "only the second load publishes a player";
}

} // namespace
} // namespace shrinkwell
