/*
 * Checks a job's recorded result against the journal and the files on disk, and answers with a
 * sentence for the user when they disagree, or with nothing when they agree. The overload taking a
 * journal path first makes sure the job was processed into that same journal, then reads the
 * item's lines and hands them to the other overload. That one asks for a verified import of the
 * named copy and, for jobs that keep originals, for each listed file to be journaled and still
 * have its recorded size. Nothing here changes a file or the job.
 */
#include "queue/RecordedResult.h"

#include "runtime/Utf8.h"

#include <charconv>
#include <filesystem>
#include <map>
#include <set>

#include <sys/stat.h>

namespace shrinkwell::RecordedResult {

namespace {

// Works on the text alone, so the file need not exist and links are not resolved:
// "/a/./b/../c.mov" becomes "/a/c.mov". Journal paths and job paths must both pass through here
// before they are compared.
std::string normalPath(const std::string& path) { return std::filesystem::path(path).lexically_normal().string(); }

// The size in a file's identity as a move line records it ("<device>:<inode>:<size>:<modified>").
std::optional<std::int64_t> recordedSize(const std::optional<std::string>& identity) {
    // Finds three colons in turn, and npos carries through when one is missing. For "5:77:1024:99"
    // they stand at 1, 4 and 9, so the digits between the last two give 1024.
    if (!identity) return std::nullopt;
    const std::string_view text(*identity);
    const auto first = text.find(':');
    const auto second = first == std::string_view::npos ? first : text.find(':', first + 1);
    const auto third = second == std::string_view::npos ? second : text.find(':', second + 1);
    if (third == std::string_view::npos) return std::nullopt;
    std::int64_t size = 0;
    const auto [end, error] = std::from_chars(text.data() + second + 1, text.data() + third, size);
    // The number must fill the whole field: "10x4" stops early and an empty field is an error, and
    // both give no size.
    if (error != std::errc() || end != text.data() + third) return std::nullopt;
    return size;
}

// The size of the regular file at `path`, reached without a link at its end; none for anything else.
std::optional<std::int64_t> sizeOnDisk(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return std::int64_t(info.st_size);
}

bool deniesVerification(const Journal::Record& line) {
    for (const auto& warning : line.warnings.value_or(std::vector<std::string>{}))
        if (Journal::deniesVerification(warning)) return true;
    return false;
}

// Whether the lines leave `copy` a verified import of their item: the last word on that copy, as
// Journal::importedCopy reads it, says it was checked, and no later rejection took that back.
bool verifiedImport(const std::vector<Journal::Record>& lines, const std::string& item, const std::string& copy) {
    std::optional<bool> verified; // none: never imported for the item
    for (const auto& line : lines) {
        // A line naming the item itself as its copy is no evidence of an import.
        if (line.assetIdentifier != item || line.importedAssetIdentifier != copy || copy == item) continue;
        // Lines are taken in order, so the later word wins: a rejection clears an earlier check,
        // and a later checked import can restore it. A line that says nothing about verification
        // leaves an earlier true standing.
        if (line.status == Journal::importRejected) verified = false;
        else if (line.importVerified) verified = *line.importVerified && !deniesVerification(line);
        else if (!verified) verified = false;
    }
    return verified.value_or(false);
}

std::string kindNoun(const EncodeJob& job) {
    return job.kind == MediaKind::photo || job.kind == MediaKind::livePhoto ? "photo" : "clip";
}

} // namespace

std::optional<std::string> refusal(const EncodeJob& job, const std::vector<Journal::Record>& lines) {
    const std::string item = job.source.journalKey();
    const std::string& name = job.snapshot.filename;
    const std::string again = "Check Originals and process the " + kindNoun(job) + " again.";
    const auto& copy = job.result.importedAssetIdentifier;
    if (!copy || !verifiedImport(lines, item, *copy))
        return "Nothing was moved: the job journal has no verified import of the copy this job names for " + name +
               " (the queue file may be damaged). Process the " + kindNoun(job) + " again to make a checked copy.";
    // Without kept originals there are no archived files to compare, so the verified import is
    // enough.
    if (!job.options.keepsOriginals()) return std::nullopt;

    std::set<std::string> archived;                             // named by an "archived" or "validated" line
    std::map<std::string, std::optional<std::int64_t>> sizes; // as the last "archiving" line recorded
    for (const auto& line : lines) {
        if (line.assetIdentifier != item) continue;
        // A later line replaces the size from an earlier one, even when its own identity is
        // missing or unreadable and so yields none.
        if (line.status == Journal::archiving && line.originalPath)
            sizes[normalPath(*line.originalPath)] = recordedSize(line.placedFile);
        if (line.status != Journal::archived && line.status != Journal::validated) continue;
        if (line.originalPath) archived.insert(normalPath(*line.originalPath));
        for (const auto& path : line.originalPaths.value_or(std::vector<std::string>{})) archived.insert(normalPath(path));
    }
    std::vector<std::string> listed = job.result.originalPaths.value_or(std::vector<std::string>{});
    if (job.result.originalPath) listed.push_back(*job.result.originalPath);
    // An empty list would skip the loop below and pass with no file checked.
    if (listed.empty())
        return "Nothing was moved: this job names no file in Originals for " + name + " (the queue file may be damaged). " + again;
    for (const auto& path : listed) {
        const std::string normal = normalPath(path);
        const auto recorded = sizes.find(normal);
        // The recorded size must exist before the next comparison: a missing file also yields no
        // size, and two empty optionals compare equal.
        if (!archived.contains(normal) || recorded == sizes.end() || !recorded->second)
            return "Nothing was moved: the job journal does not record " + quotedName(path) + " in Originals for " + name +
                   " (the queue file may be damaged). " + again;
        if (sizeOnDisk(path) != recorded->second)
            return "Nothing was moved: " + quotedName(path) + " in Originals is no longer the file archived for " + name +
                   " (it is gone or its size changed). " + again;
    }
    return std::nullopt;
}

std::optional<std::string> refusal(const EncodeJob& job, const std::filesystem::path& ownJournal) {
    const std::filesystem::path named(job.options.journalPath);
    // Compared before the journal is read, since another folder's journal would lack this job's
    // lines and the refusal would wrongly suggest a damaged queue file.
    if (named.lexically_normal() != ownJournal.lexically_normal())
        return "Nothing was moved: " + job.snapshot.filename + " was processed into " +
               quotedPath(named.parent_path()) + ", but the output folder in Settings is now " +
               quotedPath(ownJournal.parent_path()) + ". Set the output folder back to move its original, or process the " +
               kindNoun(job) + " again.";
    return refusal(job, Journal(ownJournal).linesOf(job.source.journalKey()));
}

} // namespace shrinkwell::RecordedResult
