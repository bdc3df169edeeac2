#pragma once
// Puts an original's dates, place, camera, lens, QuickTime keys and XMP back into a copy with
// ExifTool, writes the search marker and carries the file dates.
#include "model/media/VideoCandidate.h"
#include "model/settings/TranscodeConfig.h"
#include "tools/ExifToolSession.h"
#include "tools/Shell.h"
#include "tools/Toolchain.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace shrinkwell {

struct MetadataCarrier {
    Toolchain tools;
    TranscodeConfig config; // reads libraryCreationDate and searchMarker
    // The job's open ExifTool, started with exifToolConfig() (see openSession); none: every
    // command starts ExifTool anew.
    std::shared_ptr<ExifToolSession> exiftoolSession = nullptr;
    // The original's metadata when the caller read it already; none: copy() reads it.
    std::shared_ptr<const MediaMetadata> original = nullptr;

    // An ExifTool kept open for one job's reads and writes, with exifToolConfig().
    static std::shared_ptr<ExifToolSession> openSession(const Toolchain& tools);

    // The ExifTool configuration that names the QuickTime Keys tags ExifTool 12.57 does not know.
    static const std::string& exifToolConfig();
    // Copies the metadata with the capture date as the photo library shows it (the original's
    // Keys date completed with the offset at that date, else the library's date) and the search
    // marker, in one rewrite of the copy; else keeps a missing movie date missing.
    void copy(const std::filesystem::path& from, const std::filesystem::path& to, std::stop_token token) const;
    // Writes the zero date where the original had none or the zero date, since ExifTool fills one in.
    void keepMissingMovieDate(const std::string& sourceCreateDate, const std::filesystem::path& destination,
                              std::stop_token token) const;
    // The ExifTool copies that carry a Matroska or WebM original's capture date and title into the
    // copy's movie date and Keys title; none for other originals.
    static std::vector<std::string> matroskaArguments(const MediaMetadata& original);
    // The Keys capture date a Matroska original's date becomes, in the local zone at that date.
    static std::optional<std::string> matroskaCaptureDate(const MediaMetadata& original);
    // The sentence for a failed metadata rewrite of `copy`: a full disk said as one, else ExifTool's words.
    static std::string rewriteProblem(const ShellResult& run, const std::filesystem::path& copy);
    // The modification date (Linux keeps no settable creation date); a failure is ignored.
    static void copyFileDates(const std::filesystem::path& from, const std::filesystem::path& to) noexcept;
    // One ExifTool command that rewrites `file` in place, in the session when there is one.
    ShellResult rewrite(const std::filesystem::path& file, std::vector<std::string> arguments, std::stop_token token) const;
    // All a finished copy takes over from its original: the metadata, the search marker, the file dates.
    void carry(const std::filesystem::path& from, const std::filesystem::path& to, std::stop_token token) const;
};

} // namespace shrinkwell
