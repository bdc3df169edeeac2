#pragma once
// Whether an encoder run left the file it was to write. ffmpeg exits 0 when it cannot write a
// movie's last part for want of room, so neither its exit code nor the file's presence alone says
// that a copy, a sample or a window was made: sizes and scores read from such a file are wrong.
#include "tools/Shell.h"

#include <filesystem>

namespace shrinkwell::EncoderOutput {

enum class Outcome {
    written,  // the run succeeded and left a non-empty file; a movie with its movie box
    diskFull, // the run said a write ran out of room, or failed with the folder all but full
    failed,   // any other failure: an error status, or a file missing, empty or without its movie box
};

Outcome of(const ShellResult& run, const std::filesystem::path& written);

// Throws the full-disk FileError for `written`.
[[noreturn]] void throwDiskFull(const std::filesystem::path& written);

// Returns when the run left `written` whole; throws the full-disk FileError, or the error that
// `failure()` makes for any other failure.
template <typename Failure>
void require(const ShellResult& run, const std::filesystem::path& written, Failure&& failure) {
    switch (of(run, written)) {
    case Outcome::written: return;
    case Outcome::diskFull: throwDiskFull(written);
    case Outcome::failed: throw failure();
    }
}

} // namespace shrinkwell::EncoderOutput
