#include "runtime/FreedMemory.h"

#include <gtest/gtest.h>
#include <mimalloc.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using namespace shrinkwell;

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

// Handing pages back sets the delay before freed pages go back to zero for a moment: bursts that end
// together on several threads must leave the program's own delay in place.
TEST(ProcessAllocator, HandingPagesBackKeepsTheDelayTheProgramChose) {
    const long before = mi_option_get(mi_option_decommit_delay), chosen = 1234;
    mi_option_set(mi_option_decommit_delay, chosen);
    std::vector<std::thread> ending;
    for (int i = 0; i < 8; ++i)
        ending.emplace_back([] {
            for (int round = 0; round < 1000; ++round) {
                std::free(std::malloc(std::size_t(1) << 16));
                returnFreedMemory();
            }
        });
    for (auto& thread : ending) thread.join();
    EXPECT_EQ(mi_option_get(mi_option_decommit_delay), chosen);
    mi_option_set(mi_option_decommit_delay, before);
}
