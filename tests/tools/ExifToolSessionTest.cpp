// One ExifTool kept open: each command's output and status as a run of its own would give them,
// line breaks in names, configuration, cancellation and a fresh start after it.
#include "runtime/Json.h"
#include "tools/ExifToolSession.h"
#include "tools/ChildProcesses.h"

#include "DiscoveredTools.h"
#include "StandIns.h"
#include "TestSupport.h"
#include "tools/MediaProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace shrinkwell {
namespace {

namespace fs = std::filesystem;

class ExifToolSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto found = test::discoveredTools();
        if (auto* missing = std::get_if<std::string>(&found)) GTEST_SKIP() << *missing;
        tools = std::get<Toolchain>(found);
        clip = test::generatedMedia("exiftool-session.mov", {"-f", "lavfi", "-i", "testsrc2=size=160x120:duration=1",
                                                             "-c:v", "libx264", "-pix_fmt", "yuv420p"});
        if (clip.empty()) GTEST_SKIP() << "ffmpeg could not make the test clip";
    }

    fs::path copyOfClip(const std::string& name) {
        fs::copy_file(clip, dir.path() / name);
        return dir.path() / name;
    }

    Toolchain tools;
    fs::path clip;
    test::TempDir dir;
};

TEST_F(ExifToolSessionTest, CommandsAnswerAsRunsOfTheirOwn) {
    ExifToolSession session(tools.exiftool);
    const fs::path file = copyOfClip("clip.mov");
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"-overwrite_original", "-Keys:Title=Beach day", file.string()},
             {"-json", "-G1", "-Keys:Title", file.string()},
             {"-overwrite_original", "-Keys:Title=x", (dir.path() / "missing.mov").string()},
             {"-json", "-G1", "-Keys:Title", file.string()}}) {
        SCOPED_TRACE(arguments.front());
        const ShellResult alone = Shell::run(tools.exiftool, arguments, {}, {});
        const ShellResult kept = session.run(arguments, {});
        EXPECT_EQ(kept.exitCode, alone.exitCode);
        EXPECT_EQ(kept.standardOutput, alone.standardOutput);
        EXPECT_EQ(kept.standardError, alone.standardError);
    }
    EXPECT_EQ(session.run({"-overwrite_original", "-Keys:Title=y", (dir.path() / "missing.mov").string()}, {}).exitCode, 1);
    const MediaProbe probe{tools, std::make_shared<ExifToolSession>(tools.exiftool)};
    EXPECT_EQ(probe.metadata(file, {}).keysTitle, "Beach day");
}

TEST_F(ExifToolSessionTest, ANameWithALineBreakGetsARunOfItsOwn) {
    ExifToolSession session(tools.exiftool);
    const fs::path file = copyOfClip("two\nlines.mov");
    EXPECT_EQ(session.run({"-overwrite_original", "-Keys:Title=Split", file.string()}, {}).exitCode, 0);
    const Json report = session.runJSON({"-json", "-Keys:Title", file.string()}, {});
    EXPECT_EQ(report.at(0).at("Title"), "Split");
}

TEST_F(ExifToolSessionTest, TheConfigurationIsReadWhenTheProcessStarts) {
    const std::string configuration = "%Image::ExifTool::UserDefined = ('Image::ExifTool::QuickTime::Keys' => "
                                      "{ 'org.example.mood' => { Name => 'Mood' } });\n1;\n";
    ExifToolSession session(tools.exiftool, configuration);
    const fs::path file = copyOfClip("mood.mov");
    ASSERT_EQ(session.run({"-overwrite_original", "-Keys:Mood=calm", file.string()}, {}).exitCode, 0);
    EXPECT_EQ(session.runJSON({"-json", "-Keys:Mood", file.string()}, {}).at(0).at("Mood"), "calm");
}

TEST_F(ExifToolSessionTest, AStoppedCommandThrowsAndTheNextStartsAFreshProcess) {
    ExifToolSession session(tools.exiftool);
    const fs::path file = copyOfClip("stopped.mov");
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(session.run({"-json", file.string()}, stop.get_token()), CancelledError);
    EXPECT_EQ(session.run({"-json", file.string()}, {}).exitCode, 0);

    // Stopped while the process works: a stand-in that hangs on its first start and is the real
    // ExifTool on the next. The stop comes once the stand-in has started (a stop before that would
    // leave the next start to hang), and a process the stop did not end would leave `slept`.
    const fs::path standIn = dir.path() / "exiftool", mark = dir.path() / "started-once",
                   slept = dir.path() / "slept-through";
    test::writeFile(standIn, "#!/bin/sh\nif [ ! -e '" + mark.string() + "' ]; then touch '" + mark.string() +
                                 "'; sleep 30; touch '" + slept.string() + "'; exit 1; fi\nexec '" +
                                 tools.exiftool.string() + "' \"$@\"\n");
    fs::permissions(standIn, fs::perms::owner_all);
    ExifToolSession hanging(standIn);
    std::stop_source during;
    std::thread stopper([&] {
        test::waitUntil([&] { return fs::exists(mark); });
        during.request_stop();
    });
    EXPECT_THROW(hanging.run({"-json", file.string()}, during.get_token()), CancelledError);
    stopper.join();
    EXPECT_FALSE(fs::exists(slept));
    EXPECT_EQ(hanging.runJSON({"-json", "-FileName", file.string()}, {}).at(0).at("FileName"), "stopped.mov");
}

// An ExifTool that hangs on a file (a device, say) is killed at the session's deadline; the next
// command starts a new process.
TEST(ExifToolSession, ACommandPastItsDeadlineEndsTheProcessAndSaysSo) {
    test::TempDir dir;
    const auto starts = dir / "starts";
    const auto hung = test::standIn(dir.path(), "exiftool", "echo started >> '" + starts.string() + "'; exec sleep 60");
    // Our children still alive: the stand-in script or, once it got that far, its sleep. On a loaded
    // machine the deadline may end one before its first line runs, so what proves the end is that
    // none is left, and the starts file only that no command reached an old process.
    const auto standInsAlive = [&] {
        int alive = 0;
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const std::string pid = entry.path().filename().string();
            if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
            const std::string stat = test::processFile(entry.path() / "stat"); // any process may end meanwhile
            const auto close = stat.rfind(')');
            if (close == std::string::npos) continue;
            char state = 0;
            long parent = 0;
            if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &parent) != 2) continue;
            if (parent == ::getpid() && state != 'Z') ++alive;
        }
        return alive;
    };
    ExifToolSession session(hung);
    session.setDeadline(Seconds(1));
    for (int attempt = 1; attempt <= 2; ++attempt) {
        try {
            session.run({"-json", "/dev/zero"}, {});
            ADD_FAILURE() << "the command ended by itself";
        } catch (const ShellError& e) {
            EXPECT_EQ(e.kind(), ShellError::Kind::timedOut);
        }
        EXPECT_TRUE(test::waitUntil([&] { return standInsAlive() == 0; }, std::chrono::seconds(10)))
            << "the process of a command past its deadline is still there";
        const std::string said = fs::exists(starts) ? test::readFile(starts) : std::string();
        EXPECT_LE(std::count(said.begin(), said.end(), '\n'), attempt) << said;
    }
}

// A quit reaches the session's ExifTool like the tool of any run, though it outlives its commands:
// the stop ends a command in its middle, and the quit's last act kills it even when it ignores the
// request to end.
TEST(ExifToolSession, AQuitEndsItsProcessLikeTheToolOfAnyRun) {
    test::TempDir dir;
    const auto pidFile = dir / "pid";
    const auto stubborn =
        test::standIn(dir.path(), "exiftool", "trap '' TERM; echo $$ > '" + pidFile.string() + "'; exec sleep 60");
    const auto started = [&]() -> pid_t {
        std::ifstream said(pidFile);
        pid_t pid = 0;
        return said >> pid ? pid : 0;
    };
    ExifToolSession session(stubborn);
    std::future<ShellResult> command;
    // A quit that missed the session fails the test at once: the test ends the stand-in itself
    // instead of waiting a minute for it.
    struct EndsTheStandIn {
        std::function<pid_t()> started;
        ~EndsTheStandIn() {
            if (const pid_t pid = started(); pid > 0) ::kill(pid, SIGKILL);
        }
    } endsTheStandIn{started};

    command = std::async(std::launch::async, [&] { return session.run({"-ver"}, {}); });
    ASSERT_TRUE(test::waitUntil([&] { return started() > 0; }, std::chrono::seconds(30))) << "the stand-in did not start";
    Shell::terminateAll(Seconds(0.2));
    ASSERT_EQ(command.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the command went on after the quit";
    EXPECT_THROW(command.get(), CancelledError);

    fs::remove(pidFile);
    command = std::async(std::launch::async, [&] { return session.run({"-ver"}, {}); });
    ASSERT_TRUE(test::waitUntil([&] { return started() > 0; }, std::chrono::seconds(30))) << "the stand-in did not start";
    const pid_t second = started();
    ChildProcesses::killAll();
    EXPECT_TRUE(test::eventually([&] { return test::processStateLetter(second) == 0 || test::processStateLetter(second) == 'Z'; }))
        << "ExifTool lived on after the quit's last act";
    ASSERT_EQ(command.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

// Stands for a crash: the child process that holds the session ends without any clean-up.
TEST_F(ExifToolSessionTest, ExifToolEndsWhenTheProgramThatOpenedItIsGone) {
    const std::string cache = (dir.path() / "crashed-cache").string();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        auto* session = new ExifToolSession(tools.exiftool, std::string("1;\n")); // never destroyed
        ::_exit(session->run({"-ver"}, {}).exitCode == 0 ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Its ExifTool is the one whose configuration lies in that cache.
    auto running = [&] {
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const std::string text = test::processFile(entry.path() / "cmdline"); // any process may end meanwhile
            if (text.find(cache) != std::string::npos && text.find("-stay_open") != std::string::npos) return true;
        }
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(running()) << "ExifTool outlived the program that opened it";
}

} // namespace
} // namespace shrinkwell
