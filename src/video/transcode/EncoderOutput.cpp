/*
 * Decides from a finished run's text, its exit status and the file on disk whether the encoder
 * made its output. The run's own words about a full disk count first, then status and file
 * together, and the folder's free space only explains a failure that nothing else has.
 */
#include "video/transcode/EncoderOutput.h"

#include "platform/mp4/MovieStructure.h"
#include "runtime/AtomicFile.h"
#include "runtime/Text.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace shrinkwell::EncoderOutput {

namespace {

// Less room than this left beside a failed output is taken as the reason it failed.
constexpr std::uintmax_t nearlyFullBytes = 16 * 1024 * 1024;

bool saysDiskFull(const ShellResult& run) {
    const char* text = std::strerror(ENOSPC);
    return run.standardError.find(text) != std::string::npos || run.standardOutput.find(text) != std::string::npos;
}

bool isMovie(const fs::path& file) {
    const std::string extension = asciiLowercased(file.extension().string());
    return extension == ".mov" || extension == ".mp4" || extension == ".m4v";
}

bool isWhole(const fs::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) return false;
    if (!isMovie(file)) return true;
    try {
        // Called only for its exception; the result is dropped.
        MovieStructure::movieBox(file);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool nearlyFull(const fs::path& file) {
    std::error_code ec;
    // A bare file name has an empty parent, so the current folder is measured instead.
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    const auto space = fs::space(folder, ec);
    return !ec && space.available < nearlyFullBytes;
}

} // namespace

Outcome of(const ShellResult& run, const fs::path& written) {
    // Checked before the exit status, so a run that reports a full disk never counts as written,
    // even with status 0.
    if (saysDiskFull(run)) return Outcome::diskFull;
    if (run.exitCode == 0 && isWhole(written)) return Outcome::written;
    return nearlyFull(written) ? Outcome::diskFull : Outcome::failed;
}

void throwDiskFull(const fs::path& written) { throwFileError("write", written, ENOSPC); }

} // namespace shrinkwell::EncoderOutput
