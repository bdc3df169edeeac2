/*
 * Builds the transcoder's errors, each from a kind that callers can test and a sentence for the
 * user. The constructor is private, so these functions are the only way to make a new error from a
 * kind and a text. Some wrap the caller's text in a fixed sentence, others pass it on unchanged or
 * take none. Only ffmpegFailed stores an exit code.
 */
#include "video/transcode/TranscodeError.h"

#include "runtime/Utf8.h"

namespace shrinkwell {

TranscodeError TranscodeError::ffmpegFailed(std::int32_t exitCode, const std::filesystem::path& source) {
    // Code 0: ffmpeg said it succeeded but left no whole movie.
    const std::string how = exitCode == 0 ? "ffmpeg ended without writing a complete movie"
                                          : "ffmpeg stopped with code " + std::to_string(exitCode);
    // The code is stored even when it is 0, so for this kind exitCode() always holds a value.
    return {Kind::ffmpegFailed,
            how + " while compressing " + quotedName(source) +
                ", which a damaged or cut-short movie causes. Check that the file plays from start to end; the "
                "original was not changed.",
            exitCode};
}
TranscodeError TranscodeError::metadataFailed(std::string text) { return {Kind::metadataFailed, text}; }
// Callers pass the bare reason, such as "the encoded file has no video track"; the opening words
// are added here.
TranscodeError TranscodeError::muxFailed(std::string text) {
    return {Kind::muxFailed, "MP4Box could not assemble the copy: " + text};
}
// `reason` should come without a closing full stop, as one is added after it.
TranscodeError TranscodeError::softwareRetryFailed(const std::string& reason, const std::string& error) {
    return {Kind::softwareRetryFailed, reason + ". Software export failed: " + error};
}
TranscodeError TranscodeError::unsupported(std::string text) { return {Kind::unsupported, text}; }
TranscodeError TranscodeError::noResolution() { return {Kind::noResolution, "Could not determine resolution"}; }
TranscodeError TranscodeError::alreadyFullHD() { return {Kind::alreadyFullHD, "Video is already within Full HD"}; }
TranscodeError TranscodeError::belowFullHD() { return {Kind::belowFullHD, "Could not determine the video size"}; }
TranscodeError TranscodeError::largerThanFullHDNotSelected() {
    return {Kind::largerThanFullHDNotSelected, "Video is larger than 1080p, and only 1080p is selected"};
}
TranscodeError TranscodeError::mp4boxMissing(bool toolFolderShipsTools) {
    std::string hint = toolFolderShipsTools ? "Reinstall Pressbloom to restore it." : "Install it with “sudo apt install gpac”.";
    return {Kind::mp4boxMissing,
            "Software export of Dolby Vision or Cinematic requires MP4Box, which was not found. " + hint +
                " Then process this clip again."};
}

} // namespace shrinkwell
