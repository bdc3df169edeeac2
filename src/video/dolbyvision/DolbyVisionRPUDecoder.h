#pragma once
// Decodes the Dolby Vision RPUs of one profile 8.4 stream into canonical text lines, and hashes
// them into a frame digest: two frames carry the same Dolby Vision metadata exactly when their
// digests are equal. Only the single-layer subset is accepted; anything else is refused.
#include "video/dolbyvision/RBSPBitReader.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace shrinkwell {

struct DolbyVisionRPUDecoder {
    struct Frame {
        std::vector<std::string> lines;
        std::vector<std::string> extensions; // one line per extension block, sorted

        // Lowercase hex SHA-256 of the lines joined by line feeds.
        static std::string hash(const std::vector<std::string>& lines);
    };

    class DecodeError : public Error {
    public:
        explicit DecodeError(std::string detail);
        const std::string& detail() const { return detail_; }

    private:
        std::string detail_;
    };

    // State carried from one RPU to the next of the same stream; it stays as far as a failing
    // RPU got, so a mapping read before a later failure is still found by later RPUs.
    std::optional<std::vector<std::string>> header;
    int bitDepth = 0;
    int coefficientType = 0;
    int denominatorBits = 0;
    bool disableResidual = false;
    std::map<std::uint64_t, std::vector<std::string>> mappings;

    // `rbsp`: the NAL unit's bytes after its 2-byte header, emulation prevention removed.
    // Throws DecodeError or RBSPBitReader::ReadError.
    Frame decode(std::span<const std::uint8_t> rbsp);

    static std::string hex(std::span<const std::uint8_t> bytes);

private:
    std::vector<std::string> readHeader(RBSPBitReader& r);
    std::vector<std::string> readMapping(RBSPBitReader& r);
    std::vector<std::string> readPiece(RBSPBitReader& r);
    std::pair<std::vector<std::string>, std::vector<std::string>> readDisplayManagement(RBSPBitReader& r);
    std::int64_t coefficient(RBSPBitReader& r);
};

} // namespace shrinkwell
