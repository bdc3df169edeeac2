#include "runtime/SeededGenerator.h"

#include <gtest/gtest.h>

using namespace shrinkwell;

TEST(SeededGenerator, DrawsTheSplitMix64SequenceFromTheUnmixedSeed) {
    SeededGenerator generator(0);
    EXPECT_EQ(generator.next(), 0xE220A8397B1DCDAFull);
    EXPECT_EQ(generator.next(), 0x6E789E6AA1B965F4ull);
    EXPECT_EQ(generator.next(), 0x06C45D188009454Full);
}

TEST(SeededGenerator, BoundedDrawsTakeTheHighWordAndRejectBiasedDraws) {
    SeededGenerator small(0);
    EXPECT_EQ(small.below(10), 8u);
    EXPECT_EQ(small.below(10), 4u);
    EXPECT_EQ(small.below(1000), 26u);
    // With a bound just above 2^63 the first two draws of seed 0 fall into the biased zone; the
    // third is taken.
    SeededGenerator large(0);
    const std::uint64_t bound = (1ull << 63) + 1;
    EXPECT_EQ(large.below(bound), 243808509735772839ull);
    EXPECT_EQ(large.below(bound), 8954805688390271222ull);
}
