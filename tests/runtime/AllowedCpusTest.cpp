#include "runtime/AllowedCpus.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>
#include <thread>

struct bitmask;
extern "C" int numa_run_on_node_mask(struct bitmask* nodes);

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

// x265 moves each pool thread onto its NUMA node's CPUs with libnuma; the program's own definition
// must be the one libraries find, and must leave the thread inside the CPUs it had.
TEST(AllowedCpus, AThreadLibnumaMovesToItsNodeStaysInsideItsCpus) {
    void* libnuma = dlopen("libnuma.so.1", RTLD_NOW | RTLD_GLOBAL);
    if (!libnuma) GTEST_SKIP() << "libnuma is not installed";
    // Found before libnuma's, as libx265's reference finds it.
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "numa_run_on_node_mask"), reinterpret_cast<void*>(&numa_run_on_node_mask));
    const auto available = reinterpret_cast<int (*)()>(dlsym(libnuma, "numa_available"));
    const auto nodeOfCpu = reinterpret_cast<int (*)(int)>(dlsym(libnuma, "numa_node_of_cpu"));
    const auto allocate = reinterpret_cast<bitmask* (*)()>(dlsym(libnuma, "numa_allocate_nodemask"));
    const auto setBit = reinterpret_cast<bitmask* (*)(bitmask*, unsigned)>(dlsym(libnuma, "numa_bitmask_setbit"));
    const auto release = reinterpret_cast<void (*)(bitmask*)>(dlsym(libnuma, "numa_bitmask_free"));
    ASSERT_TRUE(available && nodeOfCpu && allocate && setBit && release);
    if (available() < 0) GTEST_SKIP() << "NUMA is not available on this machine";
    cpu_set_t original;
    ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
    int first = 0;
    while (!CPU_ISSET(first, &original)) ++first;
    cpu_set_t after;
    CPU_ZERO(&after);
    std::thread pinned([&] {
        cpu_set_t one = cpus({first});
        if (sched_setaffinity(0, sizeof one, &one) != 0) return;
        bitmask* node = allocate();
        setBit(node, unsigned(std::max(nodeOfCpu(first), 0)));
        numa_run_on_node_mask(node);
        release(node);
        sched_getaffinity(0, sizeof after, &after);
    });
    pinned.join();
    EXPECT_EQ(CPU_COUNT(&after), 1);
    EXPECT_TRUE(CPU_ISSET(first, &after));
}

} // namespace
} // namespace shrinkwell
