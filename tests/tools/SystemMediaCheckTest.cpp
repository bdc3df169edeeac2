/*
 * Runs SystemMediaCheck over clips made by ffmpeg and over deliberately broken copies, and
 * compares the list of problem texts, where an empty list means that the file passed. `clip`
 * builds the sources and `damaged` writes a copy with a ruined tail; the result goes either to the
 * one-call `problems` or to a `Running` object, which is started first and asked later. Tests that
 * need clips skip when ffmpeg cannot make them. Broken copies go to a TempDir, because several
 * tests use the same clip names and need those files intact.
 */
#include "StandIns.h"
#include "tools/SystemMediaCheck.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace shrinkwell;
using namespace shrinkwell::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

// Clips with the index in front, so that damage to the media data leaves the file openable.
fs::path clip(const std::string& name, std::vector<std::string> inputs, double seconds, bool audio, bool video = true) {
    std::vector<std::string> args;
    auto length = std::to_string(seconds);
    if (video) args.insert(args.end(), {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=" + length});
    if (audio) args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=440:duration=" + length});
    if (video) args.insert(args.end(), {"-c:v", "libx264", "-pix_fmt", "yuv420p"});
    if (audio) args.insert(args.end(), {"-c:a", "aac"});
    // ffmpeg applies options to the next file named, so both lavfi inputs come before the codec
    // options. The caller's options follow the defaults because the last of a repeated option
    // wins: `-c:v libx265` here replaces libx264.
    args.insert(args.end(), inputs.begin(), inputs.end());
    args.insert(args.end(), {"-movflags", "+faststart"});
    return generatedMedia(name, args);
}

// A copy whose media data is overwritten with noise from `from` (a fraction of the size) on.
fs::path damaged(const fs::path& original, const fs::path& copy, double from) {
    std::string bytes = readFile(original);
    // A fixed seed gives the same noise on every run, so a failure can be repeated.
    uint32_t seed = 12345;
    // With 1000 bytes and `from` 0.3, bytes 0 to 299 stay as they were and 300 to 999 become
    // noise; the size does not change.
    for (size_t i = static_cast<size_t>(bytes.size() * from); i < bytes.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat quickly: the
        // lowest one merely alternates. The unsigned multiplication wraps around by definition.
        bytes[i] = static_cast<char>(seed >> 24);
    }
    writeFile(copy, bytes);
    return copy;
}

} // namespace

// The points are fractions of the length, not seconds. Exactly 1.0 s still gives the single point
// 0, while 1.01 s gives three.
TEST(SystemMediaCheck, SamplesThreeStretchesOnlyAfterTheFirstSecond) {
    EXPECT_THAT(SystemMediaCheck::samplePoints(Seconds{1.0}), ElementsAre(0.0));
    EXPECT_THAT(SystemMediaCheck::samplePoints(Seconds{0.4}), ElementsAre(0.0));
    EXPECT_THAT(SystemMediaCheck::samplePoints(Seconds{1.01}), ElementsAre(0.1, 0.5, 0.9));
    EXPECT_EQ(SystemMediaCheck::videoKind(0.1), "video at 10%");
    EXPECT_EQ(SystemMediaCheck::videoKind(0), "video at 0%");
}

TEST(SystemMediaCheck, GoodFilesPass) {
    auto withAudio = clip("check-av.mp4", {}, 2, true);
    auto short1s = clip("check-1s.mp4", {}, 1, false);
    // Sound from 0 s, the picture from 1 s to 3 s after an empty edit: the stretch at 90% of the
    // movie would lie past the picture's end.
    auto startsLate = generatedMedia("check-late-video.mov",
                                     {"-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-itsoffset", "1", "-f", "lavfi",
                                      "-i", "testsrc2=size=320x240:rate=30:duration=2", "-map", "0:a", "-map", "1:v", "-c:v",
                                      "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-copyts"});
    // An empty path means that a clip was not made.
    if (withAudio.empty() || short1s.empty() || startsLate.empty()) GTEST_SKIP() << "ffmpeg could not make the clips.";
    // `expectAudio` demands a sound track but does not forbid one: the clip with sound passes with
    // either value.
    struct Case {
        const char* name;
        fs::path file;
        bool expectAudio;
    } cases[] = {
        {"sound and picture", withAudio, true},
        {"sound not asked for", withAudio, false},
        {"one second", short1s, false},
        {"a picture that starts after a leading empty edit", startsLate, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(SystemMediaCheck::problems(c.file, c.expectAudio, {}), IsEmpty());
    }

    // Made last, so that an ffmpeg without libx265 skips only this clip; the cases above have been
    // checked by then.
    auto hdr = clip("check-hlg.mov", {"-c:v", "libx265", "-x265-params", "log-level=error", "-pix_fmt", "yuv420p10le",
                                      "-color_trc", "arib-std-b67", "-color_primaries", "bt2020", "-colorspace", "bt2020nc"},
                    2, true);
    if (hdr.empty()) GTEST_SKIP() << "ffmpeg could not make the 10-bit clip.";
    EXPECT_THAT(SystemMediaCheck::problems(hdr, true, {}), IsEmpty());
}

TEST(SystemMediaCheck, MissingAudioIsReportedAndVideoStillChecked) {
    auto silent = clip("check-1s.mp4", {}, 1, false);
    if (silent.empty()) GTEST_SKIP() << "ffmpeg could not make the clips.";
    EXPECT_THAT(SystemMediaCheck::problems(silent, true, {}), ElementsAre("The system sees no audio track"));

    TempDir dir;
    // Damage past the first half second: the only stretch of a one-second clip is its start.
    auto tail = damaged(silent, dir / "tail.mp4", 0.8);
    // The 0.8 is a fraction of the bytes. A clip of 1.01 s would be sampled at 50% and 90% as
    // well.
    EXPECT_THAT(SystemMediaCheck::problems(tail, false, {}), IsEmpty());
}

TEST(SystemMediaCheck, BrokenFilesGiveTheirTexts) {
    auto av = clip("check-av.mp4", {}, 2, true);
    auto audioOnly = clip("check-audio.m4a", {}, 2, true, /*video=*/false);
    if (av.empty() || audioOnly.empty()) GTEST_SKIP() << "ffmpeg could not make the clips.";
    TempDir dir;

    writeFile(dir / "notes.mp4", "not a movie\n");
    EXPECT_THAT(SystemMediaCheck::problems(dir / "notes.mp4", true, {}),
                ElementsAre("The system cannot open the file: Invalid data found when processing input"));
    // The cut leaves the first 300 bytes. Only the presence of a problem is required here, not its
    // wording.
    writeFile(dir / "truncated.mp4", readFile(av).substr(0, 300));
    EXPECT_THAT(SystemMediaCheck::problems(dir / "truncated.mp4", true, {}), Not(IsEmpty()));
    EXPECT_THAT(SystemMediaCheck::problems(dir / "missing.mp4", true, {}),
                ElementsAre("The system cannot open the file: No such file or directory"));

    // The container opens but holds neither sound nor picture. That gives one text of its own
    // instead of two about missing tracks.
    writeFile(dir / "subtitles.srt", "1\n00:00:00,000 --> 00:00:01,000\nHello\n");
    auto subtitles = dir / "subtitles.mkv";
    ASSERT_EQ(runCommand({"ffmpeg", "-nostdin", "-v", "error", "-i", (dir / "subtitles.srt").string(), subtitles.string()}), 0);
    EXPECT_THAT(SystemMediaCheck::problems(subtitles, true, {}), ElementsAre("The system reports the file as not playable"));

    // A clip of 2 s is sampled at 10%, 50% and 90%, and about the last 70% of the bytes are noise.
    // Even so the list holds a single video entry, placed after the audio one.
    auto noisy = damaged(av, dir / "noisy.mp4", 0.3);
    EXPECT_THAT(SystemMediaCheck::problems(noisy, true, {}),
                ElementsAre(StartsWith("The system cannot decode audio: "),
                            StartsWith("The system cannot decode video at ")));

    // A missing picture is reported without being asked for; there is no flag for it as there is
    // for sound.
    auto noisyAudio = damaged(audioOnly, dir / "noisy.m4a", 0.3);
    EXPECT_THAT(SystemMediaCheck::problems(noisyAudio, true, {}),
                ElementsAre(StartsWith("The system cannot decode audio: "), "The system sees no video track"));
}

TEST(SystemMediaCheck, RunningCheckReadsTheFileAsItWasWhenItStarted) {
    auto av = clip("check-av.mp4", {}, 2, true);
    if (av.empty()) GTEST_SKIP() << "ffmpeg could not make the clips.";
    TempDir dir;
    const fs::path copy = dir / "copy.mp4";
    writeFile(copy, readFile(av));
    {
        // A rewrite renames a new file over the path; the check goes on with the one it began with.
        SystemMediaCheck::Running running(copy, true, {});
        writeFile(dir / "rewritten.mp4", "not a movie\n");
        // The rename only swaps the directory entry, so the old data stays readable for whoever
        // holds it open. Writing into the existing file would change the bytes under the running
        // check.
        fs::rename(dir / "rewritten.mp4", copy);
        EXPECT_THAT(running.problems(), IsEmpty());
    }
    // A new check on the same path meets the text file, which proves that the rename took effect
    // and that the clean result above came from the old file.
    EXPECT_THAT(SystemMediaCheck::Running(copy, true, {}).problems(),
                ElementsAre("The system cannot open the file: Invalid data found when processing input"));
    // A file that cannot be opened does not make the constructor throw; the failure arrives as a
    // text from problems().
    EXPECT_THAT(SystemMediaCheck::Running(dir / "missing.mp4", true, {}).problems(),
                ElementsAre("The system cannot open the file: No such file or directory"));
    // Opening a pipe for reading normally blocks until a writer appears, hence the guard around
    // the call.
    EXPECT_TRUE(returnsPromptlyOnFifo(dir / "pipe.mp4", [&] {
        EXPECT_THAT(SystemMediaCheck::Running(dir / "pipe.mp4", true, {}).problems(),
                    ElementsAre("The system cannot open the file: Not a regular file (a pipe, a device or a socket)"));
    }));

    std::stop_source stop;
    stop.request_stop();
    // The path still holds the text file, so the movie is put back; otherwise the failure to open
    // could hide the cancellation.
    writeFile(copy, readFile(av));
    EXPECT_THROW(SystemMediaCheck::Running(copy, true, stop.get_token()).problems(), CancelledError);
    // Dropped unread, it stops and is waited for.
    std::stop_source later;
    { SystemMediaCheck::Running dropped(copy, true, later.get_token()); }
}
