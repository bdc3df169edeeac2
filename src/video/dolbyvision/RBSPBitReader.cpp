/*
 * Reads single bits from a private copy of the payload and builds fixed-width and Exp-Golomb
 * values on top of them. All reads go through bits, which holds the one bounds check.
 */
#include "video/dolbyvision/RBSPBitReader.h"

#include <algorithm>

namespace shrinkwell {

RBSPBitReader::ReadError::ReadError(Kind k)
    : Error(k == Kind::overrun ? "The Dolby Vision metadata of a frame ends too early. The file may be damaged; keep the original."
                               : "The Dolby Vision metadata of a frame holds an invalid code. The file may be damaged; keep the original."),
      kind(k) {}

std::uint64_t RBSPBitReader::bits(int n) {
    if (n < 0 || n > 64 || remaining() < n) throw ReadError(ReadError::Kind::overrun);
    std::uint64_t value = 0;
    for (int i = 0; i < n; ++i, ++position) {
        auto byte = bytes[std::size_t(position >> 3)];
        value = value << 1 | ((byte >> (7 - (position & 7))) & 1u);
    }
    return value;
}

std::uint64_t RBSPBitReader::unsignedGolomb() {
    int zeros = 0;
    while (bits(1) == 0) {
        if (++zeros > 32) throw ReadError(ReadError::Kind::invalidCode);
    }
    // The bits 00101 have two leading zeros, so the value is 3 plus the last two bits (1), which
    // is 4. signedGolomb turns that 4 into -2 and a 3 into 2.
    return ((std::uint64_t(1) << zeros) - 1) + bits(zeros);
}

std::int64_t RBSPBitReader::signedGolomb() {
    auto k = unsignedGolomb();
    return k % 2 == 1 ? std::int64_t((k + 1) / 2) : -std::int64_t(k / 2);
}

void RBSPBitReader::alignToByte() {
    // An already aligned position stays where it is.
    position = std::min<std::int64_t>((position + 7) / 8 * 8, std::int64_t(bytes.size()) * 8);
}

} // namespace shrinkwell
