/*
 * Hand-packed bytes pin the bit reader's contract: bits come out most significant first, and a
 * refused read throws a ReadError whose kind tells running out of data from a malformed code.
 */
#include "video/dolbyvision/RBSPBitReader.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

using Kind = RBSPBitReader::ReadError::Kind;

Kind readFailure(RBSPBitReader& r, auto read) {
    try {
        read(r);
    } catch (const RBSPBitReader::ReadError& e) {
        return e.kind;
    }
    ADD_FAILURE() << "no error";
    return Kind::overrun;
}

TEST(RBSPBitReader, ReadsAcrossBytesAndRefusesAnOverrunWithoutMoving) {
    std::vector<std::uint8_t> bytes{0xA5, 0x3C, 0xFF};
    RBSPBitReader r(bytes);
    EXPECT_EQ(r.bits(0), 0u);
    EXPECT_EQ(r.bits(3), 0b101u);
    EXPECT_EQ(r.bits(9), 0b001010011u);
    // 12 of the 24 bits are left, so 13 is one too many. The position must stay at 12 for the next
    // read to get 0xCFF.
    EXPECT_EQ(readFailure(r, [](auto& r) { r.bits(13); }), Kind::overrun);
    EXPECT_EQ(r.position, 12);
    EXPECT_EQ(r.bits(12), 0xCFFu);
    EXPECT_EQ(r.remaining(), 0);
}

TEST(RBSPBitReader, ReadsExpGolombCodes) {
    // 1 | 010 | 011 | 00100 | 00101  ->  ue 0, 1, 2, 3, 4
    std::vector<std::uint8_t> bytes{0b10100110, 0b01000010, 0b10000000};
    RBSPBitReader r(bytes);
    for (std::uint64_t expected : {0, 1, 2, 3, 4}) EXPECT_EQ(r.unsignedGolomb(), expected);
    RBSPBitReader s(bytes);
    // An odd code k maps to (k + 1) / 2 and an even one to -k / 2: 3 gives 2, 4 gives -2.
    for (std::int64_t expected : {0, 1, -1, 2, -2}) EXPECT_EQ(s.signedGolomb(), expected);
}

TEST(RBSPBitReader, AcceptsThirtyTwoLeadingZerosButNotThirtyThree) {
    // 32 zeros, a one, 32 bits of value: 2^32 - 1 + value.
    std::vector<std::uint8_t> longest{0, 0, 0, 0, 0x80, 0, 0, 0, 0x80};
    RBSPBitReader r(longest);
    EXPECT_EQ(r.unsignedGolomb(), 1ull << 32); // value 1
    // 33 zeros, a one, then 38 more bits: enough for the value, so the zero limit causes the
    // refusal, not the end of the data.
    std::vector<std::uint8_t> tooLong{0, 0, 0, 0, 0x40, 0, 0, 0, 0};
    RBSPBitReader t(tooLong);
    EXPECT_EQ(readFailure(t, [](auto& r) { r.unsignedGolomb(); }), Kind::invalidCode);
    // 11 zeros and a one call for 11 value bits, but 4 are left.
    std::vector<std::uint8_t> cut{0x00, 0x10};
    RBSPBitReader u(cut);
    EXPECT_EQ(readFailure(u, [](auto& r) { r.unsignedGolomb(); }), Kind::overrun);
}

} // namespace
} // namespace shrinkwell
