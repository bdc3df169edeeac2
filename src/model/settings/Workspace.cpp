/*
 * Works out where output goes, hands out names for working files there, and puts finished copies
 * in place. The constructor sends its path through resolveRoot, so a Workspace starts with a
 * normalised root or with the default under the videos folder. Working items are noted in
 * MadePaths before they are handed out. writeVerifiedCopy does not use the root: it copies beside
 * the destination, compares, and then moves, so a half-written file never appears under the final
 * name.
 */
#include "model/settings/Workspace.h"

#include "platform/defaults/UserDefaults.h"
#include "runtime/AtomicFile.h"
#include "runtime/Cancellation.h"
#include "runtime/Error.h"
#include "runtime/HomeFolder.h"
#include "runtime/MadePaths.h"
#include "runtime/Unicode.h"
#include "runtime/Utf8.h"
#include "runtime/TemporaryFiles.h"
#include "runtime/UniqueFd.h"
#include "runtime/Uuid.h"
#include "runtime/UninheritedFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace fs = std::filesystem;

namespace shrinkwell {

namespace {

// XDG_VIDEOS_DIR from user-dirs.dirs: "$HOME/..." or an absolute path. A value equal to the home
// folder means the folder is disabled.
fs::path xdgVideosFolder(const fs::path& home) {
    // If the file cannot be opened, the loop does not run and the caller falls back to its own
    // default.
    UninheritedInput in(configFolder() / "user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        constexpr std::string_view key = "XDG_VIDEOS_DIR=";
        // The key must start the line, so lines commented out with # are passed over.
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        fs::path folder;
        if (value.rfind("$HOME", 0) == 0) folder = home.string() + value.substr(5);
        else if (!value.empty() && value.front() == '/') folder = value;
        folder = folder.lexically_normal();
        // "$HOME/" normalises to a path with an empty last part; dropping it lets the comparison
        // below recognise the home folder.
        if (folder.has_filename() == false && !folder.empty()) folder = folder.parent_path();
        // A disabled or relative entry does not end the search; a later line may still name a
        // usable folder.
        if (!folder.empty() && folder != home.lexically_normal()) return folder;
    }
    return {};
}

fs::path withoutTrailingSeparator(fs::path path) {
    path = path.lexically_normal();
    // "/data/out/" becomes "/data/out", so two spellings of one root compare equal. "/" has no
    // relative part and stays as it is.
    if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    return path;
}

void throwCreateError(const fs::path& folder, const std::error_code& ec) {
    throwFileError("create the folder", folder, ec.value());
}

} // namespace

Workspace::Workspace(const fs::path& root) : root(resolveRoot(root)) {}

fs::path Workspace::defaultRoot() {
    fs::path home = homeFolder();
    fs::path videos = xdgVideosFolder(home);
    if (videos.empty()) videos = home / "Videos";
    return withoutTrailingSeparator(videos / "Pressbloom");
}

fs::path Workspace::resolveRoot(const fs::path& root) {
    if (root.empty() || root.is_relative()) return defaultRoot();
    return withoutTrailingSeparator(root);
}

Workspace Workspace::current(const UserDefaults& defaults) {
    auto stored = defaults.string("outputRoot");
    // With nothing stored, the empty path makes the constructor choose the default root.
    return Workspace(stored ? fs::path(*stored) : fs::path());
}

fs::path Workspace::freePath(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    fs::path candidate = folder / name;
    // The link itself is examined, not its target, so a dangling link still counts as taken.
    // Nothing is reserved: the name is free at the moment of the check.
    if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
    fs::path asPath(name);
    std::string extension = asPath.extension().string();
    std::string stem = asPath.stem().string();
    if (extension == ".") { // "Notes." has no extension; keep the dot with the stem
        stem += ".";
        extension.clear();
    }
    for (long n = 2;; ++n) {
        // A name near the file-system limit gives way to the counter instead of becoming too long.
        candidate = folder / fittedFileName(stem, " " + std::to_string(n), extension);
        if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
    }
}

fs::path Workspace::makeScratch(std::string_view prefix) const {
    fs::path folder = temporaryDirectory() / (std::string(prefix) + "-" + makeUuid());
    // Noted before it is made: a kill in between leaves a note without a folder, not a folder that
    // no clean-up knows of.
    MadePaths::noteMade(folder, MadePaths::Kind::folder);
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The path may exist as something other than a folder without an error code being set, so one
    // is supplied for the message.
    if (ec || !fs::is_directory(folder)) throwCreateError(folder, ec ? ec : std::make_error_code(std::errc::not_a_directory));
    return folder;
}

fs::path Workspace::temporaryFile(std::string_view prefix, std::string_view extension) const {
    std::error_code ec;
    fs::create_directories(temporaryDirectory(), ec);
    if (ec || !fs::is_directory(temporaryDirectory()))
        throwCreateError(temporaryDirectory(), ec ? ec : std::make_error_code(std::errc::not_a_directory));
    fs::path file = temporaryDirectory() / (std::string(prefix) + "-" + makeUuid() + "." + std::string(extension));
    MadePaths::noteMade(file, MadePaths::Kind::file);
    return file;
}

void Workspace::writeVerifiedCopy(const fs::path& from, const fs::path& to, Destination destination,
                                  std::stop_token stop, const std::function<void(const fs::path&)>& beforeMove) {
    std::error_code ec;
    fs::path source = fs::canonical(from, ec);
    if (ec) throwFileError("read", from, ec.value());
    // A bare file name has an empty parent, which stands for the current folder.
    fs::path folder = to.has_parent_path() ? to.parent_path() : fs::path(".");
    // Being in the destination's folder keeps the final move within one file system, where a
    // rename can do it without copying again.
    fs::path temporary = TemporaryFiles::beside(folder / "copy", TemporaryFiles::Kind::copy);
    try {
        try {
            AtomicFile::copyNoReplace(source, temporary);
        } catch (const FileError& e) {
            // The hidden temporary's name would mean nothing to the user: name the file and the folder.
            if (e.path() != temporary) throw;
            // Errors about the source were passed on above; this one is restated with the error
            // number kept, so callers can still tell a full disk from a missing permission.
            throw FileError("Could not copy " + quotedName(from) + " into \u201C" + displayPath(folder) + "\u201D" +
                                fileErrorReason(e.error()),
                            to, e.error());
        }
        // Locked until it is in place, so a clean-up of leftovers never takes it mid-way.
        UniqueFd held = TemporaryFiles::hold(temporary);
        if (!filesHaveSameContents(source, temporary))
            throw Error("The copy of " + quotedName(from) +
                        " does not match the original. Check the disk for errors and try again.");
        // Throws when a stop was requested, and the handler at the end then removes the temporary.
        checkCancelled(stop);
        if (beforeMove) beforeMove(temporary);
        bool exists = fs::exists(fs::symlink_status(to, ec));
        if (destination == Destination::mayBeReplaced && exists) {
            // On POSIX systems rename swaps the new file in as one step, so the old file stays
            // whole if it fails. If `to` is a link, the link is replaced, not its target.
            if (::rename(temporary.c_str(), to.c_str()) != 0) throwFileError("replace", to, errno);
        } else {
            // Also reached when replacing is allowed but nothing was there; a file that appears
            // after the check is then not overwritten.
            if (exists) throwFileError("copy to", to, EEXIST);
            AtomicFile::moveNoReplace(temporary, to); // refuses too if something appeared meanwhile
        }
    } catch (...) {
        // Uses the form that reports through `ec`, so a failed removal does not hide the error
        // being rethrown.
        fs::remove(temporary, ec);
        throw;
    }
}

} // namespace shrinkwell
