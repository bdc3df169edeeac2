// The queue's cross-process lock.
#include "queue/QueueLock.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace shrinkwell;
using namespace shrinkwell::test;

extern char** environ;

TEST(QueueLock, OneOwnerAtATimeAndFreeAgainOnRelease) {
    TempDir dir;
    auto file = QueueLock::fileFor(dir / "storage/queue.json");
    EXPECT_EQ(file, dir / "storage/queue.json.lock");
    auto first = QueueLock::take(file); // creates the folder and the file
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(QueueLock::take(file), nullptr); // fails at once, without waiting
    first.reset();
    EXPECT_NE(QueueLock::take(file), nullptr);
}

TEST(QueueLock, ChildProcessesDoNotInheritIt) {
    // An encoder started while the lock is held must not keep the queue locked after we let go.
    TempDir dir;
    auto file = dir / "queue.json.lock";
    auto lock = QueueLock::take(file);
    ASSERT_NE(lock, nullptr);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    const char* argv[] = {"/bin/sh", "-c", "read line", nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    // Had the child inherited the descriptor, a crash of ours would leave the queue locked while it runs.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
        EXPECT_NE(std::filesystem::read_symlink(entry.path(), ec), file) << entry.path();
    lock.reset();
    EXPECT_NE(QueueLock::take(file), nullptr);
    close(fds[1]); // ends the child
    int status = 0;
    waitpid(pid, &status, 0);
}
