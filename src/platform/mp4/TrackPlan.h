#pragma once
// One track of a movie being assembled: where its samples come from and what was written for it.
#include "platform/mp4/EditList.h"
#include "platform/mp4/MovieAssembler.h"
#include "platform/mp4/SourceMovie.h"
#include "platform/mp4/TrackSamples.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace shrinkwell::MovieAssembler {

struct ChunkOut {
    std::uint64_t offset = 0;
    std::uint32_t samples = 0;
    std::uint32_t description = 1;
};

// One track of the new movie: where it comes from and what was written for it.
struct TrackPlan {
    const SourceMovie* source = nullptr;
    std::int64_t sourceID = 0;
    std::int64_t newID = 0;
    std::string name; // "track N of “file”", for messages
    std::string handler;
    ByteView trak;
    ByteView mdhd, stbl;
    std::optional<ByteView> edts;
    std::uint32_t mediaTimescale = 0;
    TrackSamples samples;
    References references = References::drop;
    DolbyVision dolbyVision = DolbyVision::asIs;
    SampleHook hook;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> entryAdditions;
    bool cut = false; // the samples are a stretch: timing tables are rebuilt, per-sample extras dropped
    std::vector<Edit> cutEdits; // what a cut shows of its samples, in the new movie's time scale
    std::optional<double> shownFor;

    int nalLengthSize = 0;
    std::vector<std::uint32_t> sizes;
    std::vector<ChunkOut> chunks;
    std::uint64_t samplesWithRPU = 0;

    bool readsSamples() const { return bool(hook) || dolbyVision == DolbyVision::profile8HLG; }
};

// The handler type of a track box ("vide", "soun"…); empty when it has none.
std::string handlerOf(ByteView trak);
// The plan of track `id` of `source`, keeping its id; throws Error when the track is incomplete.
TrackPlan planTrack(const SourceMovie& source, std::int64_t id);

} // namespace shrinkwell::MovieAssembler
