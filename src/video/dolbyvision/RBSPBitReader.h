#pragma once
// A bounds-checked reader of the bits of a NAL unit's payload (emulation-prevention bytes already
// removed), most significant bit first, with the Exp-Golomb codes of HEVC.
#include "runtime/Error.h"

#include <cstdint>
#include <span>
#include <vector>

namespace shrinkwell {

struct RBSPBitReader {
    // Both kinds mean the metadata is damaged; callers treat them like any other decode failure.
    class ReadError : public Error {
    public:
        enum class Kind { overrun, invalidCode };
        explicit ReadError(Kind kind);
        Kind kind;
    };

    std::vector<std::uint8_t> bytes;
    std::int64_t position = 0; // next bit, counted from the top bit of bytes[0]

    RBSPBitReader() = default;
    explicit RBSPBitReader(std::span<const std::uint8_t> data) : bytes(data.begin(), data.end()) {}

    std::int64_t remaining() const { return std::int64_t(bytes.size()) * 8 - position; }

    // n from 0 to 64; throws ReadError overrun (position unchanged) when fewer bits remain.
    std::uint64_t bits(int n);
    // ue(v); more than 32 leading zeros throw ReadError invalidCode.
    std::uint64_t unsignedGolomb();
    // se(v): odd codes are positive, even ones negative.
    std::int64_t signedGolomb();
    void alignToByte();
};

} // namespace shrinkwell
