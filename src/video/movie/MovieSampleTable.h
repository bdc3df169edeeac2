#pragma once
// The video samples of a non-fragmented MP4/QuickTime file with an HEVC (or AVC) track, read from
// the sample tables alone: where each coded frame lies and when it is shown, inside the edit window.
#include "platform/mp4/MovieStructure.h"

namespace shrinkwell {

struct MovieSampleTable {
    struct Sample {
        std::int64_t offset = 0;
        std::int64_t size = 0;
        std::int64_t presentation = 0; // media ticks from the edit window's start
        bool operator==(const Sample&) const = default;
    };

    class ReadError : public Error {
    public:
        explicit ReadError(std::string detail);
        const std::string& detail() const { return detail_; }

    private:
        std::string detail_;
    };

    std::int64_t timescale = 0;
    std::int64_t nalLengthSize = 0;
    std::vector<Sample> samples; // decode order
    std::int64_t partialSamples = 0;

    bool operator==(const MovieSampleTable&) const = default;

    // The table is built in memory; a track claiming more samples than this (about 19 hours at
    // 240 fps) is refused instead of allocated.
    static constexpr std::uint64_t maxSamples = 1u << 24;

    // Throws ReadError, MovieStructure::ReadError or a file error.
    static MovieSampleTable video(const std::filesystem::path& file);
    // The table from a movie box; `fileSize` bounds where samples may lie.
    static MovieSampleTable fromMovieBox(ByteView moovPayload, std::uint64_t fileSize);
};

} // namespace shrinkwell
