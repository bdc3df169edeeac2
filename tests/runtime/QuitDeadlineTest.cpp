// A quit ends the process within its limit even while a thread refuses to finish.
#include "runtime/QuitDeadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace shrinkwell {
namespace {

TEST(QuitDeadline, EndsTheProcessWhileAWorkerNeverFinishes) {
    int lastAct[2];
    ASSERT_EQ(pipe(lastAct), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The last act (ending the child processes) comes before the end.
        armQuitDeadline(Seconds(0.05), 7, "Stopped.", [&] { [[maybe_unused]] auto n = write(lastAct[1], "k", 1); });
        armQuitDeadline(Seconds(3600), 0, "A later call never extends the first.");
        // Stands for an owner joining an encoder that cannot be interrupted.
        std::thread([] {
            for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
        }).join();
        _exit(0);
    }
    int status = 0;
    // Bounded: a deadline that never fires fails here in seconds instead of hanging the suite.
    pid_t ended = 0;
    for (int i = 0; i < 200 && ended == 0; ++i) {
        ended = waitpid(child, &status, WNOHANG);
        if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the process was still running 10 s after its quit deadline of 0.05 s";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    close(lastAct[1]);
    char done = 0;
    EXPECT_EQ(read(lastAct[0], &done, 1), 1) << "the deadline ended the process without its last act";
    close(lastAct[0]);
}

} // namespace
} // namespace shrinkwell
