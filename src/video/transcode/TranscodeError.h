#pragma once
// The transcoder's errors.
#include "runtime/Error.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace shrinkwell {

// The transcoder's errors; what() is the sentence shown with the failed job.
class TranscodeError : public Error {
public:
    enum class Kind {
        ffmpegFailed,
        metadataFailed,
        muxFailed,
        softwareRetryFailed,
        unsupported,
        noResolution,
        alreadyFullHD,
        belowFullHD,
        largerThanFullHDNotSelected,
        mp4boxMissing,
    };

    // Names the user's file: a damaged or cut-short movie is what makes ffmpeg stop.
    static TranscodeError ffmpegFailed(std::int32_t exitCode, const std::filesystem::path& source);
    static TranscodeError metadataFailed(std::string text);
    static TranscodeError muxFailed(std::string text);
    static TranscodeError softwareRetryFailed(const std::string& reason, const std::string& error);
    static TranscodeError unsupported(std::string text);
    static TranscodeError noResolution();
    static TranscodeError alreadyFullHD();
    static TranscodeError belowFullHD();
    static TranscodeError largerThanFullHDNotSelected();
    // The hint depends on whether the tools ship with the application.
    static TranscodeError mp4boxMissing(bool toolFolderShipsTools);

    Kind kind() const { return kind_; }
    std::optional<std::int32_t> exitCode() const { return exitCode_; }

private:
    TranscodeError(Kind kind, const std::string& text, std::optional<std::int32_t> exitCode = std::nullopt)
        : Error(text), kind_(kind), exitCode_(exitCode) {}
    Kind kind_;
    std::optional<std::int32_t> exitCode_;
};

} // namespace shrinkwell
