#pragma once
// Every sample of one track as its sample table places it: where its bytes lie, how long it
// lasts, its composition offset, whether it is a sync sample and which sample entry it uses.
#include "platform/mp4/MovieStructure.h"

namespace shrinkwell {

struct TrackSample {
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
    std::uint32_t duration = 0;
    std::int32_t compositionOffset = 0;
    std::uint32_t description = 1; // 1-based index into the sample descriptions
    bool sync = true;
};

struct TrackSamples {
    std::vector<TrackSample> samples; // decode order
    bool hasCompositionOffsets = false;
    bool hasSyncTable = false;

    // A track claiming more samples than this is refused instead of allocated.
    static constexpr std::uint64_t maxSamples = 1u << 25;

    // Reads the tables of a sample table box ("stbl" payload). `fileSize` bounds where sample
    // bytes may lie. Throws Error naming what is damaged (`what` names the track).
    static TrackSamples read(ByteView stbl, std::uint64_t fileSize, const std::string& what);

    // Decode time of each sample, in media ticks.
    std::vector<std::uint64_t> decodeTimes() const;
    std::uint64_t totalDuration() const;
};

} // namespace shrinkwell
