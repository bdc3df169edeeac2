// The shrinkwell-vmaf program as other programs run it: command line, log, errors, signals.
#include "runtime/Json.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable; start() reads it to hand the
// environment on.
extern char** environ;

namespace fs = std::filesystem;
using namespace shrinkwell;
using namespace shrinkwell::test;

namespace {

fs::path program() { return bundledProgram("shrinkwell-vmaf"); }

fs::path modelsDir() { return vmafModelsDir(); }

// The pid stays -1 when the program could not be started. The status is the raw value from
// waitpid, to be read through exitCode, and like the two texts it is filled in by finish().
struct ProgramRun {
    pid_t pid = -1;
    int status = -1;
    std::string out, err;
};

// Starts the program with the arguments; SHRINKWELL_VMAF_MODELS set to `models`.
ProgramRun start(const std::vector<std::string>& arguments, const fs::path& models, const TempDir& dir) {
    std::vector<std::string> argv{program().string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // These pointers lead into the strings of argv, so argv must be complete before they are taken
    // and must outlive the spawn. The list ends with a null pointer, as exec requires.
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // An inherited value of the variable is left out below, so the child sees exactly one entry
    // for it, the one chosen by the test.
    std::vector<std::string> env{"SHRINKWELL_VMAF_MODELS=" + models.string()};
    for (char** e = environ; *e; ++e)
        if (!std::string(*e).starts_with("SHRINKWELL_VMAF_MODELS=")) env.emplace_back(*e);
    std::vector<char*> envp;
    // Taken only once env is complete: a later addition could move the strings and leave these
    // pointers dangling.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Output goes to files rather than pipes, so the child cannot block on a full pipe while
    // nobody reads. O_TRUNC clears what an earlier run in the same folder wrote, and an empty
    // input keeps the child from waiting on a terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ProgramRun run;
    // posix_spawn returns its error instead of setting errno, and after a failure the pid has no
    // defined value, hence the reset to -1 that callers test for.
    if (posix_spawn(&run.pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) run.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

// Waits for the end before reading, so both texts are complete. Call it only with a pid above 0,
// because waitpid takes -1 to mean any child. A wait cut short by a signal is simply repeated.
void finish(ProgramRun& run, const TempDir& dir) {
    while (waitpid(run.pid, &run.status, 0) < 0 && errno == EINTR) {
    }
    run.out = readFile(dir / "out.txt");
    run.err = readFile(dir / "err.txt");
}

// Starts the program and blocks until it ends. If it could not be started, the status keeps its
// initial -1, which exitCode also reports as -1.
ProgramRun runProgram(const std::vector<std::string>& arguments, const fs::path& models, const TempDir& dir) {
    ProgramRun run = start(arguments, models, dir);
    EXPECT_GT(run.pid, 0);
    if (run.pid > 0) finish(run, dir);
    return run;
}

// Gives -1 for a run that was ended by a signal, so such a run can never pass for one of the
// expected exit codes.
int exitCode(const ProgramRun& run) { return WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1; }

// Two seconds at 30 pictures a second make the 60 frames that the tests below count on.
fs::path source() {
    return generatedMedia("vmaf-source-320.mkv", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=2",
                                                  "-pix_fmt", "yuv420p", "-c:v", "libx264", "-crf", "12", "-g", "15"});
}
// A strongly compressed copy of source(), so that its scores lie clearly below those of identical
// pictures. An empty path from source() is passed on, which lets callers check this one result for
// both clips.
fs::path copy() {
    fs::path s = source();
    if (s.empty()) return {};
    return generatedMedia("vmaf-copy-320.mp4", {"-i", s.string(), "-c:v", "libx265", "-crf", "34", "-x265-params",
                                                "log-level=error:pools=2"});
}

// The extra options follow the defaults, and the tests rely on the later one winning: adding
// "--size", "16x16" replaces 320x240.
std::vector<std::string> arguments(const fs::path& ref, const fs::path& dis, const fs::path& log,
                                   std::vector<std::string> extra = {}) {
    std::vector<std::string> a{"--reference", ref.string(), "--distorted", dis.string(), "--size", "320x240",
                               "--model", "vmaf_v0.6.1", "--log", log.string(), "--threads", "2"};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
}

std::vector<double> scores(const Json& log) {
    std::vector<double> out;
    for (auto& f : log["frames"]) out.push_back(f["metrics"]["vmaf"].get<double>());
    return out;
}

class VmafProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (copy().empty()) GTEST_SKIP() << "ffmpeg with libx264 and libx265 is needed to make the test clips.";
    }
    // Runs a comparison that must succeed and returns its log.
    Json score(const fs::path& ref, const fs::path& dis, std::vector<std::string> extra = {}) {
        fs::path log = dir / "log.json";
        // A test may score several times in the same folder; without this a log left by an earlier
        // run could be taken for the result of one that wrote nothing.
        fs::remove(log);
        ProgramRun run = runProgram(arguments(ref, dis, log, std::move(extra)), modelsDir(), dir);
        EXPECT_EQ(exitCode(run), 0) << run.err;
        auto json = parseJson(readFile(log));
        EXPECT_TRUE(json && json->is_object());
        return json ? *json : Json();
    }
    TempDir dir;
};

TEST_F(VmafProgram, WritesEveryFrameAndThePooledScores) {
    Json log = score(source(), copy());
    ASSERT_EQ(log["frames"].size(), 60u);
    double sum = 0;
    for (size_t i = 0; i < 60; ++i) {
        const Json& f = log["frames"][i];
        EXPECT_EQ(f["frameNum"].get<int>(), static_cast<int>(i));
        for (const char* key : {"integer_adm2", "integer_motion2", "integer_vif_scale0", "integer_vif_scale3"})
            EXPECT_TRUE(f["metrics"].contains(key)) << key;
        double v = f["metrics"]["vmaf"].get<double>();
        // The copy is lossy but recognisable, so a score at either end would mean that the wrong
        // pictures were compared.
        EXPECT_GT(v, 20.0);
        EXPECT_LT(v, 100.0);
        sum += v;
    }
    const Json& pooled = log["pooled_metrics"]["vmaf"];
    EXPECT_NEAR(pooled["mean"].get<double>(), sum / 60, 1e-5);
    // This order holds for any set of scores from 0 up: a harmonic mean, also one shifted by 1, is
    // at most the plain mean and at least the smallest value.
    EXPECT_LE(pooled["min"].get<double>(), pooled["harmonic_mean"].get<double>());
    EXPECT_LE(pooled["harmonic_mean"].get<double>(), pooled["mean"].get<double>());
    EXPECT_LE(pooled["mean"].get<double>(), pooled["max"].get<double>());
}

TEST_F(VmafProgram, SelectedFramesKeepTheirNeighboursAndScores) {
    auto full = scores(score(source(), copy(), {"--threads", "1"}));
    ASSERT_EQ(full.size(), 60u);

    // Every 4th frame with both neighbours selected, every 3rd selected frame scored.
    auto sampled = scores(score(source(), copy(), {"--select", "lt(mod(n,4),2)+eq(mod(n,4),3)", "--subsample", "3"}));
    // The expression keeps the frames with n mod 4 of 0, 1 or 3, which are 0, 1, 3, 4, 5, 7, 8 and
    // so on, 45 of the 60. Every third of these is 0, 4, 8 up to 56, so score i belongs to frame
    // 4i. Frame 4 still has 3 and 5 beside it, so its motion is the same as in the full run.
    ASSERT_EQ(sampled.size(), 15u);
    for (size_t i = 0; i < sampled.size(); ++i) EXPECT_NEAR(sampled[i], full[4 * i], 2e-6) << "frame " << 4 * i;

    auto ranged = scores(score(source(), copy(), {"--ranges", "0-4,10-12"}));
    // Both ends of a range count: 0-4 gives five frames and 10-12 gives three.
    ASSERT_EQ(ranged.size(), 8u);
    // Inside a range the neighbours are the true ones.
    for (size_t i : {0, 1, 2, 3}) EXPECT_NEAR(ranged[i], full[i], 2e-6);
    // Index 6 is frame 11, after the five frames of the first range and frame 10. The frames at
    // the seam, 4 and 10, are not compared, since there the neighbouring selected frame is not the
    // neighbour in the video.
    EXPECT_NEAR(ranged[6], full[11], 2e-6);
}

TEST_F(VmafProgram, StartBeginsTheOriginalLater) {
    fs::path secondHalf = generatedMedia("vmaf-second-half-320.mkv", {"-ss", "1", "-i", source().string(), "-c:v", "ffv1"});
    ASSERT_FALSE(secondHalf.empty());
    // Frame 30 lies at 1 s and frame 29 at about 0.967 s. A start just short of 1 s therefore
    // makes frame 30 the first one used, without depending on an exact comparison of times.
    auto aligned = scores(score(source(), secondHalf, {"--start", "0.999999"}));
    ASSERT_EQ(aligned.size(), 30u);
    for (double v : aligned) EXPECT_GT(v, 95.0);
    auto misaligned = scores(score(source(), secondHalf));
    // Without the start, frames 0 to 29 of the original meet frames 30 to 59. The comparison ends
    // with the shorter video, and the moving test picture makes the mismatch show in the score.
    ASSERT_EQ(misaligned.size(), 30u);
    EXPECT_LT(misaligned[10], 80.0);
}

TEST_F(VmafProgram, ComparesRotatedVideosUpright) {
    // A portrait original stored landscape with a rotation, and a copy stored upright.
    fs::path rotated = generatedMedia("vmaf-rotated-320.mp4",
                                      {"-i", source().string(), "-c", "copy", "-metadata:s:v:0", "rotate=90"});
    ASSERT_FALSE(rotated.empty());
    // ffmpeg applies the rotation when it encodes anew, so this copy is stored as 240x320. The
    // codec is lossless, so a low score can come only from pictures turned differently.
    fs::path upright = generatedMedia("vmaf-upright-240.mkv", {"-i", rotated.string(), "-c:v", "ffv1"});
    ASSERT_FALSE(upright.empty());
    fs::path log = dir / "log.json";
    ProgramRun run = runProgram({"--reference", rotated.string(), "--distorted", upright.string(), "--size", "240x320",
                                 "--model", "vmaf_v0.6.1", "--log", log.string(), "--threads", "2"},
                                modelsDir(), dir);
    ASSERT_EQ(exitCode(run), 0) << run.err;
    auto json = parseJson(readFile(log));
    ASSERT_TRUE(json);
    EXPECT_GT((*json)["pooled_metrics"]["vmaf"]["mean"].get<double>(), 95.0);
}

TEST_F(VmafProgram, BadInputEndsWithOneClearLine) {
    fs::path audio = generatedMedia("vmaf-audio.m4a", {"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac"});
    ASSERT_FALSE(audio.empty());
    TempDir broken;
    // The text breaks off after the key, so the file is found under the right name but cannot be
    // parsed.
    writeFile(broken / "vmaf_v0.6.1.json", "{\"model_dict\": ");
    fs::path log = dir / "log.json";
    struct Case {
        std::vector<std::string> args;
        fs::path models;
        int status;
        std::string text;
    };
    // An unknown model name ends with status 2, the other failures with 1. The start of 5 s lies
    // beyond the two-second clip, so no pair of frames is left.
    const Case cases[] = {
        {arguments(dir / "missing.mov", copy(), log), modelsDir(), 1, "Cannot open \u201Cmissing.mov\u201D"},
        {arguments(source(), audio, log), modelsDir(), 1, "\u201Cvmaf-audio.m4a\u201D has no video stream"},
        {arguments(source(), copy(), log, {"--model", "vmaf_v9"}), modelsDir(), 2, "Unknown VMAF model \u201Cvmaf_v9\u201D"},
        {arguments(source(), copy(), log), broken.path(), 1, "cannot be used"},
        {arguments(source(), copy(), log, {"--select", "lt(n,"}), modelsDir(), 1, "is not a valid expression"},
        {arguments(source(), copy(), log, {"--size", "16x16"}), modelsDir(), 1, "at least 34\u00D734"},
        {arguments(source(), copy(), log, {"--start", "5"}), modelsDir(), 1, "No frames were compared"},
    };
    for (const Case& c : cases) {
        ProgramRun run = runProgram(c.args, c.models, dir);
        EXPECT_EQ(exitCode(run), c.status) << c.text;
        EXPECT_NE(run.err.find(c.text), std::string::npos) << run.err;
        EXPECT_TRUE(run.err.starts_with("shrinkwell-vmaf: ")) << run.err;
        // Counting line breaks makes sure that the message is the only thing printed, with no
        // further output from the libraries around it.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // A failed run must leave no log, so a caller can take the presence of the file as a sign
        // of success.
        EXPECT_FALSE(fs::exists(log)) << c.text;
    }
    ProgramRun help = runProgram({"--help"}, modelsDir(), dir);
    EXPECT_EQ(exitCode(help), 0);
    EXPECT_TRUE(help.out.starts_with("Usage: shrinkwell-vmaf --reference ORIGINAL")) << help.out;
}

// Whether `pid` holds `file` open: the program is past its start and reading it.
bool holdsOpen(pid_t pid, const fs::path& file) {
    std::error_code ec;
    // The links under /proc name the resolved path, so the wanted file has to be resolved as well
    // before the two can be equal.
    const fs::path wanted = fs::canonical(file, ec);
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
        if (fs::read_symlink(fd.path(), ec) == wanted) return true;
    return false;
}

TEST_F(VmafProgram, StopsPromptlyOnTerminate) {
    // A minute of pictures keeps the program comparing for far longer than the signal takes to come.
    const fs::path longer = generatedMedia("vmaf-long-320.mkv", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=60",
                                                                 "-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "ultrafast"});
    if (longer.empty()) GTEST_SKIP() << "ffmpeg is needed to make the test clip.";
    fs::path log = dir / "log.json";
    // Uses start() because runProgram() would wait for the end and leave no moment to send the
    // signal.
    ProgramRun run = start(arguments(longer, longer, log), modelsDir(), dir);
    ASSERT_GT(run.pid, 0);
    bool reading = false;
    // Looks every 5 ms for up to about 5 s. A signal that came before the program handles it would
    // end it by default, and the check of the exit code below would fail.
    for (int i = 0; i < 1000 && !reading; ++i) {
        reading = holdsOpen(run.pid, longer);
        if (!reading) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(reading) << "the program never opened its input";
    kill(run.pid, SIGTERM);
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 1000 && !ended; ++i) {
        // WNOHANG returns at once while the program still runs, so a program that ignores the
        // signal fails the test instead of hanging it.
        ended = waitpid(run.pid, &status, WNOHANG) == run.pid;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Ends and collects a program that did not stop, so that no process outlives the test.
    if (!ended) {
        kill(run.pid, SIGKILL);
        waitpid(run.pid, &status, 0);
    }
    EXPECT_TRUE(ended) << "still running 5 s after SIGTERM";
    // The program has to catch the signal and exit by itself with 128 + 15 = 143. Being killed by
    // the signal would not satisfy WIFEXITED.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM);
    EXPECT_FALSE(fs::exists(log));
}

} // namespace
