#include "runtime/QualityOfService.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>
#include <thread>

using namespace shrinkwell;

namespace {
// The calling thread's time slice as the kernel reports it; none where the kernel does not say.
std::optional<long> ownSlice() {
    std::ifstream sched("/proc/self/task/" + std::to_string(::syscall(SYS_gettid)) + "/sched");
    for (std::string line; std::getline(sched, line);)
        if (line.rfind("se.slice", 0) == 0) return std::stol(line.substr(line.find(':') + 1));
    return std::nullopt;
}
} // namespace

// The window's thread asks for a short slice; the threads it starts afterwards run with the usual one,
// or every worker would jump the queue with it.
TEST(QualityOfService, TheInteractiveThreadGetsAShortSliceAndWhatItStartsDoesNot) {
    std::optional<long> mine, started, before;
    bool made = false;
    std::thread([&] {
        before = ownSlice();
        made = makeThisThreadInteractive();
        mine = ownSlice();
        std::thread([&] { started = ownSlice(); }).join();
    }).join();
    if (!made) GTEST_SKIP() << "this kernel sets no time slice for a thread (Linux 6.12 or later does)";
    if (!mine || !started || !before) GTEST_SKIP() << "this kernel does not report a thread's slice";
    EXPECT_LT(*mine, *before);
    EXPECT_EQ(*started, *before);
}
