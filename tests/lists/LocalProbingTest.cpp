/*
 * Checks how LocalLibrary probes the files added to it, with HeldProbes keeping each probe open
 * until a test answers it and ManualMainQueue running main-thread work and its clock by hand. A
 * test adds files, waits until their probes have started, answers them, then pumps the queue until
 * probingCount() has dropped, and reads results after that pump rather than right after the
 * answer. The last test runs the real tools on generated clips and skips itself where they are not
 * available.
 */
#include "LibraryTestSupport.h"

#include "runtime/Json.h"
#include "tools/Toolchain.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace shrinkwell;
using namespace shrinkwell::test;

namespace {

// Members are built in this order, so the queue, probes and tools exist before the library that
// uses them, and the library is destroyed before they are.
struct ProbingBench {
    TempDir dir;
    ManualMainQueue main;
    HeldProbes probes;
    std::optional<Toolchain> tools = Toolchain{"/bin/true", "/bin/true", "/bin/true", std::nullopt};
    // The library asks for the tools through the lambda, so a test that resets or replaces them
    // later changes what the library finds.
    LocalLibrary library{dir / "storage/local-files.json", main, [this] { return tools; }, probes.probe()};

    std::vector<fs::path> makeFiles(int count) {
        std::vector<fs::path> paths;
        for (int i = 0; i < count; ++i) {
            paths.push_back(dir / ("clip" + std::to_string(i) + ".mov"));
            writeFile(paths.back(), "x");
        }
        return paths;
    }
    // Returns once listing is done while the probes are still held open, so a test can look at
    // files that have no result yet.
    void addAll(const std::vector<fs::path>& paths) {
        library.add(paths);
        ASSERT_TRUE(pumpUntil(main, [&] { return library.addingCount() == 0; }));
        ASSERT_EQ(library.files().size(), paths.size());
    }
    const LocalFile& file(const fs::path& path) {
        for (const auto& f : library.files())
            if (f.path == path.native()) return f;
        throw std::runtime_error("not listed");
    }
};

} // namespace

TEST(LocalProbing, FourAtOnceAndTheNextAfterEachAnswer) {
    ProbingBench b;
    auto paths = b.makeFiles(9);
    std::vector<int> counts;
    auto connection = b.library.probingCountChanged.connect([&] { counts.push_back(b.library.probingCount()); });
    b.addAll(paths);
    ASSERT_TRUE(b.probes.waitStarted(4));
    b.main.pump();
    // Gives a fifth probe time to start if the limit did not hold; without the pause the next
    // count could pass too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(b.probes.started().size(), 4u);
    // Waiting files count as well: four running and five waiting make 9.
    EXPECT_EQ(b.library.probingCount(), 9);
    auto first = b.probes.started();
    // Compared as sets because the first four may start in any order.
    EXPECT_EQ(std::set<std::string>(first.begin(), first.end()),
              (std::set<std::string>{paths[0], paths[1], paths[2], paths[3]}));

    // One answer frees one place, and it goes to paths[4], the next in the order added.
    b.probes.answer(paths[2].native(), videoProbe());
    ASSERT_TRUE(pumpUntil(b.main, [&] { return b.probes.started().size() == 5; }));
    EXPECT_EQ(b.probes.started()[4], paths[4].native());
    EXPECT_TRUE(b.file(paths[2]).probe);

    // This also answers paths[5] to paths[8], which may not have started yet, and paths[2] a
    // second time, which must not lower the count again.
    for (const auto& path : paths) b.probes.answer(path.native(), videoProbe());
    ASSERT_TRUE(pumpUntil(b.main, [&] { return b.library.probingCount() == 0; }));
    // The whole batch is counted before the first signal, so the counts begin at 9 instead of
    // climbing to it, then drop by one for each answer.
    EXPECT_EQ(counts, (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_LE(b.probes.started().size(), 9u);
    // The batch's end saved every result.
    auto json = *loadJsonFile(b.dir / "storage/local-files.json");
    for (const auto& f : json["files"]) EXPECT_TRUE(f.contains("probe"));
}

TEST(LocalProbing, AnswersBecomeResultsOrProblems) {
    ProbingBench b;
    auto paths = b.makeFiles(4);
    b.addAll(paths);
    ASSERT_TRUE(b.probes.waitStarted(4));
    // Both variants lack a video codec, and both must end in the same problem with no probe
    // stored.
    auto audioOnly = videoProbe(0);
    audioOnly.videoCodec = "";
    auto noCodec = videoProbe();
    noCodec.videoCodec = "";
    b.probes.answer(paths[0].native(), videoProbe());
    b.probes.answer(paths[1].native(), audioOnly);
    b.probes.answer(paths[2].native(), noCodec);
    // A string instead of a probe result is a failed run. The expected problem is made from the
    // path, not from this text.
    b.probes.answer(paths[3].native(), std::string("ffprobe: moov atom not found"));
    ASSERT_TRUE(pumpUntil(b.main, [&] { return b.library.probingCount() == 0; }));

    EXPECT_EQ(b.file(paths[0]).probe, videoProbe());
    EXPECT_FALSE(b.file(paths[0]).problem);
    for (int i : {1, 2}) {
        EXPECT_FALSE(b.file(paths[i]).probe);
        EXPECT_EQ(b.file(paths[i]).problem, LocalLibrary::noVideoStream);
    }
    EXPECT_EQ(b.file(paths[3]).problem, LocalLibrary::unreadableVideo(paths[3]));
    EXPECT_EQ(b.library.items()[0].width, 320); // items follow the files
}

// The limit runs on the main queue's clock: no test waits 90 seconds.
TEST(LocalProbing, AProbeThatTakesTooLongIsStoppedAndMarked) {
    ProbingBench b;
    auto paths = b.makeFiles(2);
    b.addAll(paths);
    ASSERT_TRUE(b.probes.waitStarted(2));
    // The clock must not move before both timers are posted, or the advance could pass without
    // them.
    ASSERT_TRUE(waitPosted(b.main, 2)); // both timers
    b.probes.answer(paths[1].native(), videoProbe());
    ASSERT_TRUE(pumpUntil(b.main, [&] { return b.library.probingCount() == 1; }));

    // One second short of the limit nothing is cancelled; the next advance lands exactly on the
    // limit, which is enough to stop the probe.
    b.main.advance(LocalLibrary::probeTimeLimit - std::chrono::seconds(1));
    EXPECT_EQ(b.probes.cancelled(), 0);
    b.main.advance(std::chrono::seconds(1));
    ASSERT_TRUE(pumpUntil(b.main, [&] { return b.library.probingCount() == 0; }));
    // The timer of paths[1] falls due in the same advance, so a count of 2 would mean an answered
    // probe was cancelled too.
    EXPECT_EQ(b.probes.cancelled(), 1);
    EXPECT_EQ(b.file(paths[0]).problem, LocalLibrary::tookTooLong);
    // The finished probe's timer passing later changes nothing.
    EXPECT_EQ(b.file(paths[1]).probe, videoProbe());
}

TEST(LocalProbing, RemovedWhileProbingDropsTheAnswer) {
    ProbingBench b;
    auto paths = b.makeFiles(2);
    b.addAll(paths);
    ASSERT_TRUE(b.probes.waitStarted(2));
    b.main.pump();
    // The probe is still open here, so its answer arrives for a file that is no longer listed. It
    // must neither bring the file back nor keep probingCount() above zero.
    b.library.remove({paths[0].native()});
    b.probes.answer(paths[0].native(), videoProbe());
    b.probes.answer(paths[1].native(), videoProbe());
    ASSERT_TRUE(pumpUntil(b.main, [&] { return b.library.probingCount() == 0; }));
    ASSERT_EQ(b.library.files().size(), 1u);
    EXPECT_EQ(b.library.files()[0].path, paths[1].native());
}

TEST(LocalProbing, RetryProbesAgainAndWithoutToolsLeavesFilesPending) {
    ProbingBench b;
    auto paths = b.makeFiles(1);
    b.addAll(paths);
    ASSERT_TRUE(b.probes.waitStarted(1));
    b.probes.answer(paths[0].native(), std::string("ffprobe: broken"));
    ASSERT_TRUE(pumpUntil(b.main, [&] { return b.library.probingCount() == 0; }));

    b.tools.reset();
    auto savedBefore = readFile(b.dir / "storage/local-files.json");
    b.library.retry({paths[0].native()});
    EXPECT_FALSE(b.file(paths[0]).problem); // cleared at once
    // Without tools the file has neither result nor problem and is not counted as probing.
    EXPECT_EQ(b.library.probingCount(), 0);
    // Clearing the problem is not written to disk when no probe follows it.
    EXPECT_EQ(readFile(b.dir / "storage/local-files.json"), savedBefore);

    b.tools = Toolchain{"/bin/true", "/bin/true", "/bin/true", std::nullopt};
    b.library.retry({"/not/listed.mov"}); // still probes whatever is pending
    // started() keeps the earlier probes, so 2 means the first run plus this retry.
    ASSERT_TRUE(b.probes.waitStarted(2));
    b.probes.answer(paths[0].native(), videoProbe());
    ASSERT_TRUE(pumpUntil(b.main, [&] { return b.file(paths[0]).probe.has_value(); }));
}

TEST(LocalProbing, FfprobeOnGeneratedFiles) {
    std::optional<Toolchain> tools = LocalLibrary::discoverTools();
    if (!tools) GTEST_SKIP() << "ffmpeg, ffprobe and exiftool are needed.";
    auto video = generatedMedia("local-video.mov", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1",
                                                    "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    auto audio = generatedMedia("local-audio.mov", {"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "aac"});
    auto photo = generatedMedia("local-photo.jpg", {"-f", "lavfi", "-i", "testsrc2=size=320x240", "-frames:v", "1"});
    if (video.empty() || audio.empty() || photo.empty()) GTEST_SKIP() << "ffmpeg could not make the clips.";
    TempDir dir;
    writeFile(dir / "notes.mov", "not a video\n");
    // A photo under a video's name inside a folder: the listing goes by names, the probe by content.
    fs::create_directories(dir / "folder");
    fs::copy_file(photo, dir / "folder/still.mov");

    ManualMainQueue main;
    LocalLibrary library(dir / "storage/local-files.json", main);
    // The folder is replaced by the file inside it, so four paths give four files.
    library.add({video, audio, dir / "notes.mov", dir / "folder"});
    ASSERT_TRUE(pumpUntil(main, [&] { return library.addingCount() == 0 && library.probingCount() == 0; }));
    ASSERT_EQ(library.files().size(), 4u);
    std::map<std::string, LocalFile> byName;
    for (const auto& f : library.files()) byName[fs::path(f.path).filename()] = f;
    ASSERT_TRUE(byName["local-video.mov"].probe);
    EXPECT_EQ(byName["local-video.mov"].probe->width, 320);
    // A still picture under a video's name gets the same problem as a file with sound alone.
    for (const char* name : {"local-audio.mov", "still.mov"}) {
        EXPECT_EQ(byName[name].problem, LocalLibrary::noVideoStream) << name;
        EXPECT_FALSE(byName[name].probe) << name;
    }
    ASSERT_TRUE(byName["notes.mov"].problem);
    EXPECT_EQ(*byName["notes.mov"].problem, LocalLibrary::unreadableVideo(dir / "notes.mov")) << "the tool's words stay out";
}
