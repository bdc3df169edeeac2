#include "runtime/AllowedCpus.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <initializer_list>
#include <thread>

namespace shrinkwell {
namespace {

cpu_set_t cpus(std::initializer_list<int> list) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : list) CPU_SET(cpu, &set);
    return set;
}

TEST(AllowedCpus, WorkersAndEncoderThreadsFitTheAllowedSet) {
    struct Case {
        cpu_set_t allowed;
        int online;
        int count;
        int atMostFour;
        int pictureHeight;
        const char* x265;
    };
    const Case cases[] = {
        {cpus({3, 4}), 8, 2, 2, 1080, "pools=none:frame-threads=2"},
        {cpus({0, 1, 2, 3, 4, 5, 6, 7}), 8, 8, 4, 1080, ""},
        {cpus({5}), 8, 1, 1, 1080, "pools=none:frame-threads=1"},
        {cpus({0, 1, 2}), 3, 3, 3, 1080, ""},
        {cpus({}), 8, 1, 1, 1080, "pools=none:frame-threads=1"}, // an empty answer still leaves one worker
        // Frame threads past one per two rows of blocks only make the copy larger.
        {cpus({2, 3, 4, 5, 6, 7}), 8, 6, 4, 2160, "pools=none:frame-threads=6"},
        {cpus({2, 3, 4, 5, 6, 7}), 8, 6, 4, 240, "pools=none:frame-threads=2"},
        {cpus({2, 3, 4, 5, 6, 7}), 8, 6, 4, 64, "pools=none:frame-threads=1"},
    };
    for (const Case& c : cases) {
        AllowedCpus allowed(c.allowed, c.online);
        EXPECT_EQ(allowed.count(), c.count) << c.x265;
        EXPECT_EQ(allowed.atMost(4), c.atMostFour) << c.x265;
        EXPECT_EQ(allowed.atMost(0), 1);
        EXPECT_EQ(allowed.x265Threads(c.pictureHeight), c.x265);
    }
}

TEST(AllowedCpus, ThisProcessSeesTheSetItRunsIn) {
    cpu_set_t original;
    ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
    int first = 0;
    while (!CPU_ISSET(first, &original)) ++first;
    // On a thread of its own, so the rest of the test program keeps its CPUs.
    int seen = 0;
    bool restricted = false;
    std::thread pinned([&] {
        cpu_set_t one = cpus({first});
        if (sched_setaffinity(0, sizeof one, &one) != 0) return;
        AllowedCpus allowed = AllowedCpus::ofThisProcess();
        seen = allowed.count();
        restricted = allowed.restricted();
    });
    pinned.join();
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(restricted, sysconf(_SC_NPROCESSORS_ONLN) > 1);
    EXPECT_EQ(AllowedCpus::ofThisProcess().count(), CPU_COUNT(&original));
}

} // namespace
} // namespace shrinkwell
