#include "runtime/FreedMemory.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define ALLOCATOR_REPLACED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ALLOCATOR_REPLACED 1
#endif
#endif

namespace shrinkwell {
namespace {

// What the arenas hold from the system; blocks mapped on their own are not in it.
long long arenaBytes() { return static_cast<long long>(mallinfo2().arena); }

TEST(FreedMemory, WhatAWorkerFreesLeavesItsArenaEvenAfterALargeBlock) {
#ifdef ALLOCATOR_REPLACED
    GTEST_SKIP() << "The address sanitizer replaces the allocator.";
#endif
    keepArenasSmall();
    {
        // Freeing a large block once made the allocator keep up to twice its size in every arena.
        constexpr std::size_t pictureBytes = 24 << 20;
        auto picture = std::make_unique<char[]>(pictureBytes);
        std::memset(picture.get(), 1, pictureBytes);
    }
    constexpr std::size_t blockBytes = 256 << 10;
    constexpr long long growth = 16 << 20;
    constexpr int mostBlocks = 512; // 128 MiB: the arena may already hold free room from earlier work
    long long grown = 0, kept = 0;
    std::thread worker([&] {
        std::vector<void*> blocks;
        blocks.reserve(mostBlocks); // the worker takes its arena, and nothing small lands between the blocks
        const long long before = arenaBytes();
        while (grown < growth && blocks.size() < mostBlocks) {
            blocks.push_back(std::malloc(blockBytes));
            std::memset(blocks.back(), 1, blockBytes);
            grown = arenaBytes() - before;
        }
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
        kept = arenaBytes() - before;
    });
    worker.join();
    ASSERT_GE(grown, growth) << "the blocks were to come from the worker's arena";
    EXPECT_LT(kept, 4LL << 20);
}

} // namespace
} // namespace shrinkwell
