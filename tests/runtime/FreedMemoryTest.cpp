#include "runtime/FreedMemory.h"

#include <gtest/gtest.h>
#include <mimalloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace shrinkwell;

namespace {
// A block allocated and freed for real: a compiler drops a malloc whose block is only freed, and a
// thread that never allocated has no heap for a collect to work on.
void allocateAndFree() {
    void* volatile block = std::malloc(std::size_t(1) << 16);
    std::free(block);
}
} // namespace

// Every allocation of the process must come from the per-thread heaps, those the C library makes for
// itself included: a block from a shared, locked arena is what held the window's thread while a
// worker freed or trimmed. A program linked so that the C library's malloc comes first fails here.
TEST(ProcessAllocator, EveryKindOfAllocationComesFromThePerThreadHeaps) {
    void* plain = std::malloc(100);
    auto object = std::make_unique<std::string>(200, 'x');
    void* aligned = nullptr;
    ASSERT_EQ(posix_memalign(&aligned, 64, 1 << 20), 0); // how the codecs allocate their frames
    char* copied = strdup("made inside the C library");
    EXPECT_TRUE(mi_is_in_heap_region(plain));
    EXPECT_TRUE(mi_is_in_heap_region(object->data()));
    EXPECT_TRUE(mi_is_in_heap_region(aligned));
    EXPECT_TRUE(mi_is_in_heap_region(copied));
    // Blocks made on one thread and freed on another, then the burst's pages handed back there.
    std::thread([&] {
        std::free(plain);
        std::free(aligned);
        std::free(copied);
        returnFreedMemory();
    }).join();
    returnFreedMemory();
}

// Memory mapped ahead is resident and holds what it held: a block the window's thread fills later
// takes no page fault per page, and a block another thread is filling meanwhile loses nothing. A
// range unmapped before the worker reaches it is passed over.
TEST(ProcessAllocator, MemoryMappedAheadIsResidentAndKeepsItsContents) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t pages = 64;
    void* mapped = mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* block = static_cast<unsigned char*>(mapped);
    std::memset(block + 3 * page, 0x5a, page);
    if (madvise(block, page, 23 /* MADV_POPULATE_WRITE */) != 0) {
        munmap(block, pages * page);
        GTEST_SKIP() << "this kernel cannot map pages ahead (Linux 5.14 or later can)";
    }
    std::vector<unsigned char> resident(pages);
    ASSERT_EQ(mincore(block, pages * page, resident.data()), 0);
    EXPECT_EQ(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }), 2)
        << "only the written page and the probe's are resident before";

    mapAhead(block + 1, pages * page - 1); // the first page is shared with whatever lies before: left alone
    ASSERT_EQ(mincore(block, pages * page, resident.data()), 0);
    for (size_t i = 1; i < pages; ++i) EXPECT_TRUE(resident[i] & 1) << "page " << i;
    for (size_t i = 0; i < page; ++i) ASSERT_EQ(block[3 * page + i], 0x5a) << "byte " << i << " of the written page";
    EXPECT_EQ(block[10 * page], 0) << "a page mapped ahead holds zeros";

    munmap(block + 32 * page, 32 * page);
    mapAhead(block, pages * page); // half of it gone: no crash, the rest stays as it was
    EXPECT_EQ(block[3 * page], 0x5a);
    munmap(block, 32 * page);
}

// Handing pages back sets the delay before freed pages go back to zero for a moment: bursts that end
// together on several threads must leave the program's own delay in place.
TEST(ProcessAllocator, HandingPagesBackKeepsTheDelayTheProgramChose) {
    const long before = mi_option_get(mi_option_decommit_delay), chosen = 1234;
    mi_option_set(mi_option_decommit_delay, chosen);
    std::vector<std::thread> ending;
    for (int i = 0; i < 8; ++i)
        ending.emplace_back([] {
            for (int round = 0; round < 1000; ++round) {
                allocateAndFree();
                returnFreedMemory();
            }
        });
    for (auto& thread : ending) thread.join();
    EXPECT_EQ(mi_option_get(mi_option_decommit_delay), chosen);
    mi_option_set(mi_option_decommit_delay, before);
}

namespace {

// Two threads handing pages back at once, in the one order that loses the delay when nothing keeps
// them apart: the second reads the delay while the first has set it to zero, and sets it back only
// after the first has. The allocator calls its deferred-free hook at the start of each forced
// collect, on the collecting thread; the hook holds each thread there.
namespace worstOrder {
thread_local int role = 0; // 1: the first thread, 2: the second
std::atomic<bool> firstCollecting = false, secondStarted = false, secondCollecting = false, firstDone = false;
std::atomic<pid_t> second = 0;

// A thread's state as the scheduler shows it: 'S' while it sleeps, on a lock among others.
char stateOf(pid_t thread) {
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto name = line.rfind(')'); // the name may hold spaces and parentheses
    return name == std::string::npos || name + 2 >= line.size() ? '?' : line[name + 2];
}

// Polls with a limit: an order that never comes fails the test instead of hanging it.
template <typename Condition>
void waitFor(Condition condition) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition() && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void inCollect(bool force, unsigned long long, void*) {
    if (!force) return;
    if (role == 1 && !firstCollecting.exchange(true))
        // Until the second is inside its own collect, or asleep short of it (waiting for its turn).
        waitFor([] { return secondCollecting || (secondStarted && stateOf(second) == 'S'); });
    if (role == 2) {
        secondCollecting = true;
        waitFor([] { return firstDone.load(); });
    }
}
} // namespace worstOrder

} // namespace

TEST(ProcessAllocator, HandingPagesBackInTheWorstOrderKeepsTheDelayTheProgramChose) {
    namespace at = worstOrder;
    const long before = mi_option_get(mi_option_decommit_delay), chosen = 1234;
    mi_option_set(mi_option_decommit_delay, chosen);
    mi_register_deferred_free(&at::inCollect, nullptr);
    std::thread first([] {
        at::role = 1;
        allocateAndFree();
        returnFreedMemory();
        at::firstDone = true;
    });
    at::waitFor([] { return at::firstCollecting.load(); });
    std::thread second([] {
        at::role = 2;
        at::second = ::gettid();
        allocateAndFree();
        at::secondStarted = true;
        returnFreedMemory();
    });
    first.join();
    second.join();
    mi_register_deferred_free(nullptr, nullptr);
    EXPECT_TRUE(at::firstCollecting && at::secondCollecting) << "both threads collected";
    EXPECT_EQ(mi_option_get(mi_option_decommit_delay), chosen);
    mi_option_set(mi_option_decommit_delay, before);
}
