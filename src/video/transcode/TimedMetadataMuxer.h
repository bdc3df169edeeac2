#pragma once
// Puts an original's Apple timed-metadata tracks, its Cinematic depth tracks and, for Dolby
// Vision, its configuration into an encoded copy with MP4Box (or our own assembler in its place).
// Work folders are made beside the encoded copy, so moving files in and out never crosses file
// systems.
#include "model/settings/TranscodeConfig.h"
#include "tools/Toolchain.h"
#include "platform/mp4/MovieStructure.h"
#include "video/transcode/TranscodeProgress.h"
#include "video/transcode/ValidationReport.h"

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

namespace shrinkwell {

struct TimedMetadataMuxer {
    Toolchain tools;
    TranscodeConfig config; // reads qualityOfService

    // The keys of the tracks a copy carries and the notes for the job about what it did not.
    struct Carried {
        std::vector<std::string> keys;
        std::vector<std::string> notes;
    };

    // Replaces `encoded` with a copy that also holds the tracks the plan of `sourceTracks` carries.
    // Without MP4Box, or without such tracks, `encoded` stays as it is and the notes say why.
    Carried carry(const std::filesystem::path& encoded, const std::filesystem::path& source,
                  const std::vector<MovieTrack>& sourceTracks, const TranscodeProgressHandler& onProgress,
                  std::stop_token token) const;
    // Writes `destination` from the encoded video and sound plus the original's timed-metadata
    // tracks `carrying`; returns the keys of the tracks it carried and notes for the job. When
    // their references cannot be preserved, assembles again without them and says so.
    Carried mux(const std::filesystem::path& encoded, const std::filesystem::path& source,
                const std::vector<MovieTrack>& carrying, const std::vector<MovieTrack>& auxiliary,
                KeepsDolbyVision dolbyVision, const std::filesystem::path& destination,
                const std::filesystem::path& scratch, std::stop_token token) const;
    // Rebuilds `encoded` in place with the original's depth and timed-metadata tracks, the video
    // linked to each depth track. Throws TranscodeError::mp4boxMissing without an assembler; when
    // the assembly fails the encoded copy is gone.
    Carried assembleCinematic(const std::filesystem::path& encoded, const std::filesystem::path& source,
                              KeepsDolbyVision dolbyVision, std::stop_token token) const;
    // Adds a "vmap" reference from the first video track to each depth track of an assembled movie.
    void linkAuxiliary(const std::filesystem::path& movie, std::size_t count, const std::filesystem::path& mp4box,
                       std::stop_token token) const;
    // Track references of an assembled file that point nowhere, or from timed metadata elsewhere
    // than to a video track.
    static std::vector<std::string> referenceProblems(const std::vector<MovieTrack>& tracks);
};

} // namespace shrinkwell
