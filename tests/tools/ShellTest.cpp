/*
 * Runs small shell scripts, put into a temporary folder by standIn, through Shell and checks what
 * comes back. The tests cover output, arguments, exit status and launch errors, then cancelling,
 * suspending, deadlines and the killing of children, and last error text and JSON. Shell::run
 * blocks until the child has ended and calls its callbacks meanwhile, so a test can steer a
 * running tool from onLaunch or from an output line. Several scripts print ready first, which
 * tells the test when to act.
 */
#include "StandIns.h"
#include "TestSupport.h"
#include "runtime/Json.h"
#include "runtime/Utf8.h"
#include "tools/Shell.h"
#include "tools/Toolchain.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <future>
#include <thread>

namespace fs = std::filesystem;
using namespace shrinkwell;
using namespace shrinkwell::test;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

const std::string replacement = "\xEF\xBF\xBD";

struct Collected {
    ShellResult result;
    std::vector<std::string> lines;
};

// The callback writes into the local c by reference, which works because run delivers the lines
// before it returns. capture affects the standardOutput text of the result, not the collected
// lines.
Collected runCollecting(const fs::path& exe, std::vector<std::string> args, bool capture = true) {
    Collected c;
    Shell::RunOptions options;
    options.captureOutput = capture;
    options.onStandardOutputLine = [&](const std::string& line) { c.lines.push_back(line); };
    c.result = Shell::run(exe, args, options, {});
    return c;
}

} // namespace

TEST(Shell, LinesSplitOnlyAtNewlineAndAreDecodedAsUtf8) {
    TempDir dir;
    auto echo = standIn(dir.path(), "echo-arg", R"(printf '%s' "$1")");
    struct Case {
        std::string output;
        std::vector<std::string> lines;
    };
    // A newline ends a line and does not start another: two newlines alone give two empty lines,
    // and no output gives none. Text after the last newline still arrives as a line. A carriage
    // return is kept, and the lone 0xFF becomes U+FFFD while the valid pair C3 A9 passes through.
    const Case cases[] = {
        {"a\nb", {"a", "b"}},
        {"a\n", {"a"}},
        {"\n\n", {"", ""}},
        {"", {}},
        {"a\r\nb\r\n", {"a\r", "b\r"}},
        {"x\xFFy\n\xC3\xA9", {"x" + replacement + "y", "\xC3\xA9"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        auto run = runCollecting(echo, {c.output});
        EXPECT_THAT(run.lines, ElementsAreArray(c.lines));
        EXPECT_EQ(run.result.standardOutput, sanitizeUtf8(c.output));
        EXPECT_EQ(run.result.exitCode, 0);
    }
}

TEST(Shell, EveryArgumentReachesTheChildAsOneUnchangedArgument) {
    TempDir dir;
    // The script takes the folder from its first argument and writes the others to files 1, 2 and
    // so on with printf, which adds no newline, so the comparison is byte for byte. If the empty
    // argument were lost, file 5 would hold the text meant for file 6.
    auto save = standIn(dir.path(), "save args", R"(out="$1"; shift; i=0
for a in "$@"; do i=$((i+1)); printf '%s' "$a" > "$out/$i"; done)");
    const std::vector<std::string> args = {"two words", "quote \" and ' here", "line\nbreak",
                                           "bad \xFF\xFE utf8", "", "$HOME *", "-v"};
    std::vector<std::string> argv = {dir.path().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    EXPECT_EQ(Shell::run(save, argv, {}, {}).exitCode, 0);
    for (size_t i = 0; i < args.size(); ++i) EXPECT_EQ(readFile(dir / std::to_string(i + 1)), args[i]);
}

TEST(Shell, WithoutCaptureLinesStillArriveAndStandardErrorIsKept) {
    TempDir dir;
    auto tool = standIn(dir.path(), "tool", "echo one; echo err >&2; echo two");
    auto run = runCollecting(tool, {}, /*capture=*/false);
    EXPECT_EQ(run.result.standardOutput, "");
    EXPECT_EQ(run.result.standardError, "err\n");
    EXPECT_THAT(run.lines, ElementsAre("one", "two"));
}

TEST(Shell, MegabytesOnBothPipesDoNotBlockTheChild) {
    TempDir dir;
    // Standard error fills first: a runner that read standard output to its end first would hang.
    auto tool = standIn(dir.path(), "loud", "head -c 3000000 /dev/zero | tr '\\0' e >&2; yes line | head -n 400000");
    size_t lines = 0;
    Shell::RunOptions options;
    options.onStandardOutputLine = [&](const std::string& line) {
        if (line == "line") ++lines;
    };
    auto result = Shell::run(tool, {}, options, {});
    EXPECT_EQ(result.standardError.size(), 3000000u);
    // Each line is four letters and a newline, five bytes, so 400,000 of them make 2,000,000
    // bytes.
    EXPECT_EQ(result.standardOutput.size(), 400000u * 5);
    EXPECT_EQ(lines, 400000u);
}

TEST(Shell, ExitStatusIsReturnedNotThrown) {
    TempDir dir;
    EXPECT_EQ(Shell::run(standIn(dir.path(), "fail", "exit 3"), {}, {}, {}).exitCode, 3);
    // The script kills itself with SIGKILL, number 9. Death by a signal is reported the way shells
    // do it, as 128 plus the number, here 137.
    EXPECT_EQ(Shell::run(standIn(dir.path(), "killed", "kill -KILL $$"), {}, {}, {}).exitCode, 128 + 9);
}

TEST(Shell, ChildThatCannotStartGivesLaunchFailed) {
    TempDir dir;
    writeFile(dir / "ffprobe", "#!/bin/sh\n"); // not executable
    struct Case {
        fs::path exe;
        std::string message;
    };
    const Case cases[] = {
        {dir / "missing" / "ffmpeg", "Could not launch ffmpeg: No such file or directory"},
        {dir / "ffprobe", "Could not launch ffprobe: Permission denied"},
    };
    for (const auto& c : cases) {
        bool launched = false;
        Shell::RunOptions options;
        options.onLaunch = [&](std::shared_ptr<ProcessControl>) { launched = true; };
        try {
            Shell::run(c.exe, {}, options, {});
            ADD_FAILURE() << "no error for " << c.exe;
        } catch (const ShellError& e) {
            EXPECT_EQ(e.what(), c.message);
            EXPECT_EQ(e.kind(), ShellError::Kind::launchFailed);
        }
        EXPECT_FALSE(launched);
    }
}

TEST(Shell, CancelledBeforeTheCallNeverLaunches) {
    TempDir dir;
    auto tool = standIn(dir.path(), "tool", R"(touch "$1")");
    std::stop_source stop;
    // The stop comes before the call, so nothing may start. Besides onLaunch, the file ran gives a
    // launch away, since the script would create it.
    stop.request_stop();
    int cancels = 0;
    bool launched = false;
    Shell::RunOptions options;
    options.onCancel = [&] { ++cancels; };
    options.onLaunch = [&](std::shared_ptr<ProcessControl>) { launched = true; };
    try {
        Shell::run(tool, {(dir / "ran").string()}, options, stop.get_token());
        ADD_FAILURE() << "not cancelled";
    } catch (const CancelledError& e) {
        EXPECT_STREQ(e.what(), "Operation cancelled");
    }
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(launched);
    EXPECT_FALSE(fs::exists(dir / "ran"));
}

TEST(Shell, CancelDuringTheRunStopsAHangingTool) {
    TempDir dir;
    // exec lets sleep take over the shell's process, so ending that one process ends the tool. The
    // limit of 30 s lies well under the 60 s sleep and shows that cancelling ended it.
    auto tool = standIn(dir.path(), "hang", "echo ready; exec sleep 60");
    std::stop_source stop;
    int cancels = 0;
    Shell::RunOptions options;
    options.onCancel = [&] { ++cancels; };
    options.onStandardOutputLine = [&](const std::string&) { stop.request_stop(); };
    auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(Shell::run(tool, {}, options, stop.get_token()), CancelledError);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
    EXPECT_EQ(cancels, 1);
}

TEST(Shell, CancelWhileSuspendedResumesThenTerminatesAndAlwaysThrows) {
    TempDir dir;
    // The tool handles SIGTERM itself and exits 0; it can only do so once it was resumed.
    // (Its loop starts no programs, so /proc shows it stopped rather than waiting on a fork.)
    auto tool = standIn(dir.path(), "polite",
                        R"(trap 'echo handled > "$1"; exit 0' TERM; echo ready; while :; do :; done)");
    std::stop_source stop;
    std::shared_ptr<ProcessControl> control;
    pid_t pid = 0;
    char stateWhileSuspended = 0;
    Shell::RunOptions options;
    // This has to run before the first output line is delivered, because the line callback uses
    // control and pid.
    options.onLaunch = [&](std::shared_ptr<ProcessControl> c) {
        control = c;
        pid = std::static_pointer_cast<ProcessState>(c)->pid();
    };
    options.onStandardOutputLine = [&](const std::string&) {
        control->suspend();
        // A stop signal takes effect some time after it is sent, so the state is polled until
        // /proc shows T, stopped.
        eventually([&] { return processStateLetter(pid) == 'T'; });
        stateWhileSuspended = processStateLetter(pid);
        control->suspend(); // a second suspend changes nothing
        stop.request_stop();
    };
    EXPECT_THROW(Shell::run(tool, {(dir / "handled").string()}, options, stop.get_token()), CancelledError);
    EXPECT_EQ(stateWhileSuspended, 'T');
    EXPECT_EQ(readFile(dir / "handled"), "handled\n");
}

TEST(Shell, SuspendStopsTheChildUntilResume) {
    TempDir dir;
    auto tool = standIn(dir.path(), "busy", R"(echo ready; while [ ! -e "$1" ]; do :; done)");
    std::shared_ptr<ProcessControl> control;
    pid_t pid = 0;
    bool stopped = false, continued = false;
    Shell::RunOptions options;
    options.onLaunch = [&](std::shared_ptr<ProcessControl> c) {
        control = c;
        pid = std::static_pointer_cast<ProcessState>(c)->pid();
    };
    options.onStandardOutputLine = [&](const std::string&) {
        control->suspend();
        stopped = eventually([&] { return processStateLetter(pid) == 'T'; });
        control->resume();
        continued = eventually([&] { return processStateLetter(pid) != 'T'; });
        // This file ends the script's loop. A child that is still stopped would not see it, and
        // run would not return.
        writeFile(dir / "done", "");
    };
    EXPECT_EQ(Shell::run(tool, {(dir / "done").string()}, options, {}).exitCode, 0);
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(continued);
}

TEST(Shell, QualityOfServiceLowersOnlyTheChild) {
    TempDir dir;
    // Field 19 of the stat line is the nice value. Splitting at spaces works because the process
    // name, the second field, is that of the script and has no space in it.
    auto tool = standIn(dir.path(), "nice", "read line < /proc/$$/stat; set -- $line; echo ${19}");
    int before = getpriority(PRIO_PROCESS, 0);
    Shell::RunOptions options;
    options.qualityOfService = QualityOfService::background;
    auto result = Shell::run(tool, {}, options, {});
    // A higher nice value means a lower priority, and an ordinary process may not go back down. If
    // the tests themselves run at 19, the child stays at 19, which taking the larger value allows
    // for.
    EXPECT_EQ(std::stoi(result.standardOutput), std::max(before, niceValue(QualityOfService::background)));
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), before);
}

// A hung tool meets its deadline: it and the helpers of its group are killed, and the run says so.
TEST(Shell, AToolPastItsDeadlineIsKilledWithItsHelpers) {
    TempDir dir;
    // The script saves the pid of a background helper through $! and then becomes a sleep itself.
    // Killing just the direct child would leave the helper running for its 60 s.
    auto tool = standIn(dir.path(), "hung", R"(sleep 60 & echo $! > "$1"; exec sleep 60)");
    Shell::RunOptions options;
    options.deadline = Seconds(1);
    try {
        Shell::run(tool, {(dir / "helper").string()}, options, {});
        ADD_FAILURE() << "the run ended by itself";
    } catch (const ShellError& e) {
        EXPECT_EQ(e.kind(), ShellError::Kind::timedOut);
        EXPECT_STREQ(e.what(), "hung did not finish within 1 seconds and was stopped. Try again; if it stops again, "
                               "the file it was working on may be damaged.");
    }
    const pid_t helper = std::stoi(readFile(dir / "helper"));
    // The helper's parent is killed too, so another process has to reap the helper; until that
    // happens it shows as Z although it is dead.
    EXPECT_TRUE(eventually([&] { return processStateLetter(helper) == 0 || processStateLetter(helper) == 'Z'; }));
}

// A program that is killed leaves no tool running: every child dies with it.
TEST(Shell, AChildDiesWithTheProgramThatStartedIt) {
    TempDir dir;
    // The pid goes to a temporary name first and mv renames it, so the file is complete once it is
    // visible. exec keeps the pid, so the number also names the sleep.
    auto tool = standIn(dir.path(), "long", R"(echo $$ > "$1.tmp"; mv "$1.tmp" "$1"; exec sleep 60)");
    const auto pidFile = dir / "pid";
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    // The forked copy plays the program that gets killed. It blocks in run while the tool sleeps,
    // and _exit keeps it from going on with the test suite should run return.
    if (program == 0) {
        Shell::run(tool, {pidFile.string()}, {}, {});
        ::_exit(0);
    }
    const bool started = eventually([&] { return fs::exists(pidFile); });
    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
    // Checked after the kill and the wait, so a failed start does not leave the forked program
    // behind.
    ASSERT_TRUE(started);
    const pid_t child = std::stoi(readFile(pidFile));
    bool gone = false;
    for (int i = 0; i < 3 && !gone; ++i) // up to fifteen seconds on a loaded machine
        gone = eventually([&] { return processStateLetter(child) == 0 || processStateLetter(child) == 'Z'; });
    if (!gone) ::kill(child, SIGKILL);
    EXPECT_TRUE(gone) << "the tool outlived the program";
}

TEST(Shell, TerminateAllWithoutChildrenReturnsAtOnce) {
    auto started = std::chrono::steady_clock::now();
    Shell::terminateAll(Seconds(60));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s) << "it waited for the timeout";
}

TEST(Shell, TerminateAllKillsAChildThatIgnoresTermAfterTheTimeout) {
    TempDir dir;
    // An ignored signal stays ignored across exec, so the sleep ignores SIGTERM too and needs
    // SIGKILL. Before ready is printed the trap may not be set, and SIGTERM could still end the
    // script.
    auto stubborn = standIn(dir.path(), "stubborn", "trap '' TERM; echo ready; exec sleep 60");
    std::promise<void> ready;
    // run blocks, so it gets a thread of its own while this one calls terminateAll. The promise
    // can be set once, which suits a script that prints a single line.
    auto run = std::async(std::launch::async, [&] {
        Shell::RunOptions options;
        options.onStandardOutputLine = [&](const std::string&) { ready.set_value(); };
        return Shell::run(stubborn, {}, options, {});
    });
    ASSERT_EQ(ready.get_future().wait_for(60s), std::future_status::ready) << "the stand-in did not start";
    auto started = std::chrono::steady_clock::now();
    Shell::terminateAll(Seconds(0.2));
    auto waited = std::chrono::steady_clock::now() - started;
    // The child must get the full 0.2 s to react before it is killed.
    EXPECT_GE(waited, 200ms);
    EXPECT_LT(waited, 30s) << "it waited for the child's own end";
    EXPECT_THROW(run.get(), CancelledError);
}

TEST(Shell, ErrorTextPrefersStandardErrorThenOutput) {
    struct Case {
        std::string out, err, expected;
    };
    // Text that is blank after trimming counts as missing: in the first case standard error is
    // just white space, so the output is used, trimmed to word.
    const Case cases[] = {
        {" \n word \r\n", " \t\n", "word"},
        {"", "", "unknown error"},
        {"output", "  bad input\n", "bad input"},
    };
    for (const auto& c : cases) EXPECT_EQ((ShellResult{1, c.out, c.err}.errorText()), c.expected);
}

TEST(Shell, RunJSONParsesObjectsAndArraysAndNamesTheToolOnFailure) {
    TempDir dir;
    struct Case {
        std::string body;
        std::string error; // empty: parses
    };
    // A failing exit status is reported with the tool's name in front of its error text. 42 is
    // valid JSON but neither an object nor an array, so it is refused just like empty or cut-off
    // output.
    const Case cases[] = {
        {"echo word >&2; exit 1", "ffprobe: word"},
        {"exit 0", "ffprobe returned invalid JSON"},
        {"echo 42", "ffprobe returned invalid JSON"},
        {"echo '{\"broken\": '", "ffprobe returned invalid JSON"},
        {"echo '[{\"a\": 1}]'", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        auto tool = standIn(dir.path(), "ffprobe", c.body);
        try {
            auto json = Shell::runJSON(tool, {}, {});
            // Reached when nothing was thrown, so a case that expects an error fails here.
            EXPECT_EQ(c.error, "");
            EXPECT_TRUE(json.is_array());
        } catch (const ToolError& e) {
            EXPECT_EQ(e.what(), c.error);
            EXPECT_EQ(e.tool(), "ffprobe");
        }
    }
}

TEST(Shell, RunJSONKeepsKeyOrder) {
    TempDir dir;
    auto tool = standIn(dir.path(), "exiftool", R"(echo '[{"Keys:Z":1,"QuickTime:A":"x","B":2}]')");
    auto json = Shell::runJSON(tool, {}, {});
    std::vector<std::string> keys;
    for (auto& [key, value] : json.at(0).items()) keys.push_back(key);
    // Sorted by name the keys would come as B, Keys:Z, QuickTime:A, so this order shows that the
    // tool's own is kept.
    EXPECT_THAT(keys, ElementsAre("Keys:Z", "QuickTime:A", "B"));
}
