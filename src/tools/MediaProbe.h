#pragma once
// Looks at one media file through the external tools; never changes it. Holds no state beyond
// the toolchain, so any number of probes may run at once.
#include "model/media/ProbeResult.h"
#include "model/media/VideoCandidate.h"
#include "tools/ExifToolSession.h"
#include "tools/Toolchain.h"

#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace shrinkwell {

struct MediaProbe {
    Toolchain tools;
    // The job's open ExifTool, when it has one; else every read starts ExifTool anew.
    std::shared_ptr<ExifToolSession> exiftoolSession = nullptr;

    // Runs ffprobe on the file. Throws what Shell::runJSON throws: ToolError (failed: ffprobe's
    // own message, badJSON), ShellError, CancelledError; and Error (notRegularFile) for a FIFO,
    // device or folder, which it does not open.
    ProbeResult probe(const std::filesystem::path& file, std::stop_token token) const;

    // Runs ExifTool for the date, place and camera tags; throws as probe() does.
    MediaMetadata metadata(const std::filesystem::path& file, std::stop_token token) const;

    // "“fifo.mov” is not a regular file, so it cannot be compressed."
    static std::string notRegularFile(const std::filesystem::path& file);
    // ffprobe's arguments for a probe of `file`.
    static std::vector<std::string> probeArguments(const std::filesystem::path& file);
    // ExifTool's arguments for the metadata of `file`.
    static std::vector<std::string> metadataArguments(const std::filesystem::path& file);
    // Fills the metadata from ExifTool's "-json -G1" output; anything unexpected reads as empty.
    static MediaMetadata metadataFromReport(const Json& report);
};

} // namespace shrinkwell
