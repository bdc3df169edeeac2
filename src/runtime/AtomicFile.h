#pragma once
// Writes, moves and copies that never leave a partial file in place of a good one.
#include "runtime/Error.h"
#include "runtime/UniqueFd.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace shrinkwell {

// File operations that never leave a partial file where a good one stood.
// Every failure throws Error with a sentence naming the file and what to do.
struct AtomicFile {
    // Writes the whole contents to a temporary file in the same folder, syncs it, and renames it
    // over the target. The target keeps its permissions when it already exists.
    static void write(const std::filesystem::path& target, std::string_view contents);
    // The same, the contents written by `fill` into the temporary's descriptor, so a document need not
    // be whole in memory first; returns the file as written, open for reading (pread: its offset is
    // never moved), so the caller may read back what it wrote however the name changes later.
    static UniqueFd writeThrough(const std::filesystem::path& target, const std::function<void(int fd)>& fill);

    // Moves a file without ever replacing one: a rename when both are on one file system,
    // else a copy (modification time and permissions kept, synced, compared with the source)
    // and then removal of the source. Throws when the destination exists; a failed move leaves
    // the destination as it found it and the source in place. `beforePlacing` is told the very
    // file about to take the name (the source for a rename, the finished copy otherwise), so a
    // caller can file it first; when it throws, nothing is moved.
    static void moveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to,
                              const std::function<void(const std::filesystem::path& file)>& beforePlacing = {});

    // Copies a file to a destination that must not exist yet, through a temporary file in the
    // destination's folder; keeps modification time and permissions.
    static void copyNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

    // Renames `file` within its folder to its name followed by `suffix`, or, when that name is
    // taken, by `suffix` and "-2", "-3" and so on: a file kept aside is never replaced by a later
    // one. Returns the name used; throws Error when the file cannot be renamed.
    static std::filesystem::path keepAside(const std::filesystem::path& file, std::string_view suffix);
    // Writes `contents` as a new file under the name keepAside would give `file`, which itself is
    // left alone; whole or not at all, and never over another file. Returns the name used.
    static std::filesystem::path writeAside(const std::filesystem::path& file, std::string_view suffix,
                                            std::string_view contents);
};

// True when both files can be read and hold the same bytes (compared in blocks, never whole).
bool filesHaveSameContents(const std::filesystem::path& a, const std::filesystem::path& b);

// A failed system call on a file, with the file and the errno, so a caller that wrote into a
// temporary can tell the failure in terms of the file the user knows.
class FileError : public Error {
public:
    FileError(const std::string& text, std::filesystem::path path, int error)
        : Error(text), path_(std::move(path)), error_(error) {}
    const std::filesystem::path& path() const { return path_; }
    int error() const { return error_; }

private:
    std::filesystem::path path_;
    int error_;
};

// The system's reason for an errno, as a sentence ending, and what to do about it when we know:
// ": No space left on device. Free some disk space and try again."
std::string fileErrorReason(int error);

// Raises FileError for a failed system call on a file: "Could not <action> “name”: <reason>."
[[noreturn]] void throwFileError(std::string_view action, const std::filesystem::path& path, int error);

} // namespace shrinkwell
