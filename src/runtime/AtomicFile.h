#pragma once
#include <filesystem>
#include <string_view>

namespace shrinkwell {

// File operations that never leave a partial file where a good one stood.
// Every failure throws Error with a sentence naming the file and what to do.
struct AtomicFile {
    // Writes the whole contents to a temporary file in the same folder, syncs it, and renames it
    // over the target. The target keeps its permissions when it already exists.
    static void write(const std::filesystem::path& target, std::string_view contents);

    // Moves a file without ever replacing one: a rename when both are on one file system,
    // else a copy (modification time and permissions kept, synced, compared with the source)
    // and then removal of the source. Throws when the destination exists; a failed move leaves
    // the destination as it found it and the source in place.
    static void moveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

    // Copies a file to a destination that must not exist yet, through a temporary file in the
    // destination's folder; keeps modification time and permissions.
    static void copyNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

    // Renames `file` within its folder to its name followed by `suffix`, or, when that name is
    // taken, by `suffix` and "-2", "-3" and so on: a file kept aside is never replaced by a later
    // one. Returns the name used; throws Error when the file cannot be renamed.
    static std::filesystem::path keepAside(const std::filesystem::path& file, std::string_view suffix);
};

// True when both files can be read and hold the same bytes (compared in blocks, never whole).
bool filesHaveSameContents(const std::filesystem::path& a, const std::filesystem::path& b);

// Raises Error for a failed system call on a file: "Could not <action> “name”: <reason>."
[[noreturn]] void throwFileError(std::string_view action, const std::filesystem::path& path, int error);

} // namespace shrinkwell
