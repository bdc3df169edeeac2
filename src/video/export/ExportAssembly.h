#pragma once
// Joins the native export's encoded movie with the source tracks the movie writer cannot hold
// (timed metadata, depth), through the movie assembler's MP4Box command line. The export writes
// into a work folder of its own; the assembled movie then takes the destination's place.
#include "runtime/ScratchFolder.h"

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

namespace shrinkwell {

class ExportAssembly {
public:
    // Makes the work folder ("Pressbloom-export-<UUID>"); throws when it cannot.
    ExportAssembly(std::filesystem::path assembler, std::filesystem::path source);

    // Where the export writes its own tracks.
    std::filesystem::path encodedFile() const { return folder_ / "encoded.mov"; }
    // The source track ids to add after the encoded tracks, in this order.
    void add(std::int64_t sourceTrackID) { sourceTracks_.push_back(sourceTrackID); }
    // Runs the assembler and moves its movie to `destination`. Throws NativeExportError with the
    // assembler's text when it fails, CancelledError when stopped.
    void assemble(const std::filesystem::path& destination, std::stop_token token) const;

    // The assembler's arguments: every encoded track, then each source track with its references.
    static std::vector<std::string> arguments(const std::filesystem::path& encoded, int encodedTracks,
                                              const std::filesystem::path& source,
                                              const std::vector<std::int64_t>& sourceTracks,
                                              const std::filesystem::path& output);

private:
    std::filesystem::path assembler_, source_;
    ScratchFolder folder_;
    std::vector<std::int64_t> sourceTracks_;
};

} // namespace shrinkwell
