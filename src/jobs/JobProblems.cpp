/*
 * Turns the failures a job meets into sentences for the user: what went wrong and, in most cases,
 * what to do next. The functions build text from paths, shown names and error numbers and keep no
 * state between calls. Where a disk may be full, the room left is asked through the caller's
 * `freeSpace`, or directly with roomOn in resultNotRecorded, and the wording depends on whether
 * bytes or file entries ran out. unwritableFolder and unreadableSource look at the file system
 * themselves, so their answers hold for the moment of the call.
 */
#include "jobs/JobProblems.h"

#include "model/media/Format.h"
#include "runtime/Disks.h"
#include "runtime/UniqueFd.h"
#include "runtime/Utf8.h"

#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shrinkwell::JobProblems {
namespace fs = std::filesystem;

namespace {

// Searches for the system's own wording, as only the text of the failure is at hand here. Unlike
// isFullDisk, it counts a quota that ran out (EDQUOT) too.
bool saysDiskIsFull(const std::string& failure) {
    for (int error : {ENOSPC, EDQUOT})
        if (failure.find(std::strerror(error)) != std::string::npos) return true;
    return false;
}

// A disk out of bytes or of file entries; a quota that ran out is told in the system's own words.
bool isFullDisk(int error) { return error == ENOSPC; }

// What ran out on the disk that holds `place`, and what to do about it.
struct Shortage {
    std::string said; // "the disk “/mnt/b” is full (4 KB free)"
    // An opening without its end: callers add ", then try again." or ", then use Retry.", so it
    // carries no full stop.
    const char* remedy;
};

// File entries are checked before bytes: a disk can have gigabytes free and still refuse new
// files, and "is full" beside such a figure would contradict itself.
Shortage shortageAt(const fs::path& place, const DiskRoom& room) {
    const std::string disk = "the disk " + quotedPath(diskOf(place));
    const std::string free = Format::byteCount(static_cast<std::int64_t>(room.bytes)) + " free";
    if (!room.takesNewFiles)
        return {disk + " has no room for new files (" + free + ", but it holds as many files as it can)",
                "Delete files you no longer need from that disk"};
    return {disk + " is full (" + free + ")", "Free some space on that disk"};
}

} // namespace

// Swaps the system's reason at the end of the failure's text for the room left on the disk. The
// text comes back unchanged when the error is not ENOSPC, when it does not end with that reason,
// or when the room is unknown.
std::string withRoom(const FileError& failure, const FreeSpace& freeSpace) {
    const std::string text = failure.what(), reason = fileErrorReason(failure.error());
    // The ends_with test also protects the subtraction below: a text of 60 characters ending in a
    // reason of 25 keeps its first 35, while a text shorter than the reason would wrap around.
    if (!isFullDisk(failure.error()) || !text.ends_with(reason)) return text;
    const auto room = freeSpace(failure.path());
    if (!room) return text;
    const Shortage shortage = shortageAt(failure.path(), *room);
    return text.substr(0, text.size() - reason.size()) + ": " + shortage.said + ". " + shortage.remedy +
           ", then try again.";
}

std::string copyNotPlaced(const std::string& shownName, const fs::path& folder, const NotPlaced& failure,
                          const FreeSpace& freeSpace) {
    const std::string copy =
        "The copy of " + quotedName(fs::path(shownName)) + " could not be put in the Compressed folder " + quotedPath(folder);
    const std::string untouched = ". The original is untouched. ";
    const int error = failure.error();
    // The name was taken by the time of the move. Retrying is the whole remedy, so neither disk
    // space nor permissions are mentioned.
    if (error == EEXIST)
        return copy + ": " + quotedName(failure.name().filename()) +
               " was put in the folder by another run while this copy was made, and it was not replaced" + untouched +
               "Use Retry to make the copy again.";
    // The disk is asked only for ENOSPC. When its room is unknown, control falls through to the
    // general sentence with the system's reason.
    if (const auto room = isFullDisk(error) ? freeSpace(folder) : std::nullopt) {
        const Shortage shortage = shortageAt(folder, *room);
        return copy + ": " + shortage.said + untouched + shortage.remedy + ", then use Retry.";
    }
    const bool forbidden = error == EACCES || error == EPERM || error == EROFS;
    return copy + " (" + std::strerror(error) + ")" + untouched +
           (forbidden ? "Check that Pressbloom may write into that folder, then use Retry."
                      : "Use Retry to make the copy again.");
}

// Returns nullopt when the text does not speak of a full disk, and also when it does but no
// folder's room can be told, so the caller needs a sentence of its own for both.
std::optional<std::string> fullDisk(const std::string& failure, const std::vector<fs::path>& folders,
                                    const FreeSpace& freeSpace) {
    if (!saysDiskIsFull(failure)) return std::nullopt;
    // The failure does not say which write ran out of room. A disk that takes no new files is the one
    // whatever bytes it has left; else the folder whose disk has least.
    const auto tighter = [](const DiskRoom& a, const DiskRoom& b) {
        // A disk with 50 GB free but no file entries left counts as tighter than one with 4 KB
        // free that still takes files. Bytes decide only between two disks alike in this.
        if (a.takesNewFiles != b.takesNewFiles) return !a.takesNewFiles;
        return a.bytes < b.bytes;
    };
    const fs::path* fullest = nullptr;
    DiskRoom least;
    for (const auto& folder : folders) {
        if (folder.empty()) continue;
        const auto room = freeSpace(folder);
        // `least` means nothing until a first folder is chosen, hence the test of `fullest`. On a
        // tie the earlier folder stays, so the order of `folders` matters.
        if (!room || (fullest && !tighter(*room, least))) continue;
        fullest = &folder;
        least = *room;
    }
    if (!fullest) return std::nullopt;
    const std::string disk = "The disk " + quotedPath(diskOf(*fullest));
    const std::string free = Format::byteCount(static_cast<std::int64_t>(least.bytes)) + " free";
    if (!least.takesNewFiles)
        return disk + " has no room for new files: Pressbloom could not write into " + quotedPath(*fullest) + " (" +
               free + ", but the disk holds as many files as it can). Delete files you no longer need from that "
               "disk, then use Retry.";
    return disk + " is full: Pressbloom could not write into " + quotedPath(*fullest) + " (" + free +
           "). Free some space on that disk, then use Retry.";
}

std::string journalNotWritable(const fs::path& journal, int error) {
    return "The job journal " + quotedPath(journal) + " on the disk " + quotedPath(diskOf(journal)) +
           " cannot be written (" + std::strerror(error) +
           "), so no job's result could be recorded. Make it writable, or choose another output folder in Settings, "
           "then use Retry.";
}

std::string resultNotRecorded(const fs::path& journal, const std::string& shownName, int error) {
    // EINVAL gets words of its own, as the system's text for it would not tell the user what to
    // look for.
    std::string reason = error == EINVAL ? "something other than a file is in its place" : std::strerror(error);
    const char* remedy = "Free some space on that disk";
    if (isFullDisk(error)) {
        // An append needs bytes, but a journal made anew needs a file entry too.
        const bool takesNewFiles = roomOn(journal).value_or(DiskRoom{}).takesNewFiles;
        reason = takesNewFiles ? "the disk is full" : "the disk has no room for new files";
        if (!takesNewFiles) remedy = "Delete files you no longer need from that disk";
    }
    return "The copy of " + quotedName(shownName) + " is done, but the job journal " + quotedPath(journal) +
           " on the disk " + quotedPath(diskOf(journal)) + " could not record it (" + reason + "). " + remedy +
           " or make the journal writable, then use Retry: it takes over the copy already made instead of making "
           "another.";
}

std::string copyNotInPlace(const fs::path& copy) {
    return "The copy " + quotedName(copy.filename()) + " is no longer the file this job put in " +
           quotedPath(copy.parent_path()) + ": something removed or replaced it before the job could record it, so "
           "the job was not counted as done. Add the item to the queue again to make a new copy.";
}

// Returns nullopt when a file could be created in the folder, otherwise the sentence to show. The
// process id in the probe's name keeps two running processes from using the same file.
std::optional<std::string> unwritableFolder(const fs::path& folder) {
    // Permission bits do not tell (a read-only disk, an administrator's account): try it.
    const fs::path probe = folder / (".shrinkwell-write-check-" + std::to_string(::getpid()));
    // O_EXCL makes the open fail on an existing name, so the probe never opens, and then deletes,
    // a file it did not create.
    UniqueFd fd(::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.valid()) {
        ::unlink(probe.c_str());
        return std::nullopt;
    }
    // Something already has the probe's name, for example another thread of this process in the
    // same check. That is not counted as a refusal.
    if (errno == EEXIST) return std::nullopt;
    return "Pressbloom may not write into the folder " + quotedPath(folder) +
           ". Check the folder's permissions, or choose another output folder in Settings, then use Retry.";
}

std::string unreadableSource(const fs::path& file, const std::string& shownName) {
    const std::string name = quotedName(shownName.empty() ? file.filename() : fs::path(shownName));
    std::error_code ec;
    // A size that cannot be read sets `ec` and falls through to the sentence about a damaged file.
    if (fs::file_size(file, ec) == 0 && !ec)
        return "The source file " + name +
               " is empty (0 bytes), so there is nothing to compress. Check the file, or remove the job from the queue.";
    return "The source file " + name +
           " could not be read as a video: it is damaged or incomplete, for example a copy that did not finish. "
           "Check that it plays, then use Retry.";
}

std::string unreadablePhoto(const std::string& shownName) {
    return "The photo " + quotedName(fs::path(shownName)) +
           " could not be read as an image: its file in the photo library is damaged or incomplete. It is left as it "
           "is; if you have a good copy of the photo, import that one and queue it instead.";
}

std::string shownAs(std::string sentence, const fs::path& workCopy, const std::string& shownName) {
    if (workCopy.empty() || shownName.empty()) return sentence;
    // The full path goes first. Replacing the bare name first would turn "/w/a.mov" into
    // "/w/IMG_1.mov", and the work folder would stay in the sentence.
    for (const std::string& ours : {workCopy.string(), workCopy.filename().string()}) {
        if (ours.empty()) continue;
        // The search resumes behind the inserted name. With "a.mov" shown as "my a.mov", resuming
        // at the same place would find the new text again without end.
        for (auto at = sentence.find(ours); at != std::string::npos; at = sentence.find(ours, at + shownName.size()))
            sentence.replace(at, ours.size(), shownName);
    }
    return sentence;
}

std::string noResolution(const std::string& shownName) {
    return "Could not determine the resolution of " + quotedName(fs::path(shownName)) +
           ": it has no video picture that could be read. Check that it plays as a video, then use Retry.";
}

std::string sourceGone(const fs::path& file) {
    return "The source file " + quotedName(file.filename()) + " no longer exists in " + quotedPath(file.parent_path()) +
           ": it was moved, renamed or deleted after it was queued. Add it again from where it is now.";
}

// Boils a tool's output down to one line of distinct reasons. "[mov @ 0x55] moov atom not found"
// followed by "/w/a.mov: Invalid data." becomes "moov atom not found; Invalid data".
std::string toolFailed(const std::string& tool, const std::string& text, const std::string& shownName) {
    // ffmpeg's log lines carry "[mov,mp4,... @ 0x55…]" prefixes and start with the path it read.
    static const std::regex address(R"(\[[^\]]* @ 0x[0-9a-fA-F]+\]\s*)");
    std::string said;
    std::istringstream lines(std::regex_replace(text, address, ""));
    for (std::string line; std::getline(lines, line);) {
        // Cuts up to the last ": ", so a path that itself contains a colon and a space goes
        // entirely. A line without that separator is kept whole.
        if (!line.empty() && line.front() == '/')
            if (auto colon = line.rfind(": "); colon != std::string::npos) line.erase(0, colon + 2);
        while (!line.empty() && (std::isspace(static_cast<unsigned char>(line.back())) || line.back() == '.')) line.pop_back();
        // Also drops a line that is merely part of what was already said, not just exact repeats.
        // Trailing dots and spaces went first, so that "failed." and "failed" compare equal.
        if (line.empty() || said.find(line) != std::string::npos) continue;
        said += (said.empty() ? "" : "; ") + line;
    }
    if (said.empty()) said = "no reason given";
    return tool + " failed on " + quotedName(fs::path(shownName)) + " (" + sanitizeUtf8(said) +
           "). Check that the file plays, then use Retry.";
}

} // namespace shrinkwell::JobProblems
