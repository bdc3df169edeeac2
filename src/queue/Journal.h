#pragma once
// The append-only journal "journal.jsonl": one JSON line per step of every job. It is never
// rewritten; it is also the memory of which items were already processed and which Photos
// items are copies made by us.
#include "runtime/Dates.h"
#include "runtime/Disks.h"
#include "runtime/JsonFwd.h"
#include "runtime/KeySet.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell {

class Journal {
public:
    // One line. The first four keys are always written; the others only when they have a value.
    struct Record {
        double timestamp = 0;        // seconds since 1970-01-01 00:00:00 UTC
        std::string status;          // one word of the vocabulary below
        std::string assetIdentifier; // a Photos local identifier, or "file:" + path
        std::string filename;
        std::optional<int64_t> sourceSize;
        std::optional<int64_t> destinationSize;
        std::optional<int64_t> savingBytes;
        std::optional<Seconds> elapsedSeconds;
        std::optional<std::vector<std::string>> errors;
        std::optional<std::vector<std::string>> warnings;
        std::optional<std::string> message;
        std::optional<std::string> compressedPath;
        std::optional<std::string> originalPath;
        std::optional<std::vector<std::string>> originalPaths;
        std::optional<std::string> importedAssetIdentifier;
        std::optional<bool> importVerified;
        std::optional<bool> fieldsCopied;
        // On a "validated" line: the job put the original into its album, which a copy found gone
        // later leaves there.
        std::optional<bool> originalInAlbum;
        std::optional<std::string> kind; // "video", "photo" or "livePhoto"
        // A "placing" or "archiving" line's file before the move (a checked copy's name carries the
        // run's own key) and that file's identity (device, inode, size and time of change of its
        // contents), which the move keeps.
        std::optional<std::string> placedFrom;
        std::optional<std::string> placedFile;
        // On an "error" line: true when the failure is a verdict on the file itself (it cannot be
        // read), so another run fails the same way. A line without it failed for a reason outside
        // the file (a full disk, a tool, the library) that a later run may not meet.
        std::optional<bool> fileVerdict;
        // The run that wrote the line ("<job id>/<run number>"), so that a "validated" line finishes
        // only what its own run moved; lines of earlier versions have none. A retry that takes over
        // the copy of an earlier run writes its "validated" line under that run, whose moves it finishes.
        std::optional<std::string> run;
        // On a "placing" or "archiving" line: the lock file its run held (JournalLocks::lockIdentity),
        // so that a start judges the line only by that very lock file.
        std::optional<std::string> lockFile;

        bool operator==(const Record&) const = default;
    };

    // The status vocabulary.
    static constexpr const char* validated = "validated";
    static constexpr const char* validationFailed = "validation_failed";
    static constexpr const char* archived = "archived";
    static constexpr const char* imported = "imported";
    static constexpr const char* importRejected = "import_rejected";
    static constexpr const char* fieldsCopiedStatus = "fields_copied";
    static constexpr const char* fieldsFailed = "fields_failed";
    static constexpr const char* skipped = "skipped";
    static constexpr const char* error = "error";
    static constexpr const char* originalDeleted = "original_deleted";
    // Written just before a checked copy is moved to its final name (`compressedPath`): until a
    // "validated" line follows, the file there is a job's unfinished work, not a finished copy.
    static constexpr const char* placing = "placing";
    // The same for a file about to take its name in the Originals folder (`originalPath`): until an
    // "archived" or "validated" line follows, it is a job's unfinished archive.
    static constexpr const char* archiving = "archiving";
    // Written when the move a "placing" line told of did not happen, or was undone: the file is at
    // its earlier name (`placedFrom`) again. It repeats that line's `compressedPath`, `placedFrom`,
    // `placedFile` and `run`, and the readers take that line as never written.
    static constexpr const char* unplaced = "unplaced";

    // The warnings that deny an imported copy its verification.
    static constexpr const char* liveNotTurnedOffWarning =
        "Live is turned off on the original, but the library did not turn it off on the copy: the copy plays as a Live Photo.";
    static constexpr const char* notImportedAgainWarning =
        "Not imported again: a copy of this clip is already in the library (imported earlier by Pressbloom).";
    static constexpr const char* notImportedAgainPhotoWarning =
        "Not imported again: a copy of this photo is already in the library (imported earlier by Pressbloom).";
    // True for each of the warnings above, also as earlier versions worded them: journals and queues
    // they wrote keep denying what they denied.
    static bool deniesVerification(const std::string& warning);

    // What the journal says about the copy of one asset in the library.
    struct ImportedCopy {
        std::string identifier;
        bool fieldsCopied = false;
        bool verified = false;
        bool operator==(const ImportedCopy&) const = default;
    };

    explicit Journal(std::filesystem::path path) : path_(std::move(path)) {}
    const std::filesystem::path& path() const { return path_; }

    // Appends the record as one line. Never throws: a failure is printed to standard output
    // ("Could not write journal: …") and the line is lost. Safe from any thread and process:
    // concurrent appends never interleave or lose lines.
    void append(const Record& record) const;
    // The same for a line the job's result depends on: throws FileError with a sentence for the user
    // when it cannot be written (something other than a file in the journal's place, a full disk).
    void appendOrThrow(const Record& record) const;
    // The sentence appendOrThrow would throw when something other than a file (a folder, a pipe, a
    // device, a link loop) is in the journal's place; none otherwise. Creates and writes nothing, so a
    // job can be refused before it changes anything.
    std::optional<std::string> notWritable() const;
    // The sentence for the journal's disk when it is full, or takes no new files, with `room` left on
    // it. Names that disk.
    std::string fullDiskSentence(const DiskRoom& room) const;
    // Zero when a line could be appended now as far as the file system tells without writing: the
    // journal opens for appending, or (not made yet) its nearest existing folder takes new files.
    // Else the errno of the refusal (a read-only disk, a file marked unchangeable, no permission).
    int appendError() const;

    // Asset identifiers of the items done: each has a "validated" line that no later "error" line of
    // the item withdrew by naming the very copy it validated (the copy was gone when its job ended).
    KeySet completedAssetIdentifiers() const;
    // Identifiers of copies imported into Photos (an import naming its own asset is left out).
    KeySet importedCopyIdentifiers() const;
    // The sets read at one moment.
    struct Sets {
        KeySet completed;      // completedAssetIdentifiers()
        KeySet importedCopies; // importedCopyIdentifiers()
        // Photos whose last line tells they were kept as they are ("skipped") or failed for a
        // verdict on the file; any other later line unsettles them.
        KeySet settledPhotos;
    };
    Sets sets() const;
    // The current copy in Photos of the asset, combined from its lines in file order; none when
    // no copy of it is on record.
    std::optional<ImportedCopy> importedCopy(const std::string& asset) const;
    // Every line about the item (its assetIdentifier), in file order, read back from the file.
    std::vector<Record> linesOf(const std::string& item) const;

    // A "placing" or "archiving" line that no "validated" line of its item's same run (for an
    // archive, no "archived" line either) followed.
    struct UnfinishedMove {
        Record line; // with the fields the digest reads (Fields::digest)
        // Its path holds finished work all the same: a "validated" or "archived" line of any item
        // names it, or another run moved a file there and went on to finish.
        bool pathFinished = false;
    };
    std::vector<UnfinishedMove> unfinishedMoves() const;
    // The file a "placing" or "archiving" line with a `placedFile` is about; none for any other line.
    static const std::optional<std::string>& movedPath(const Record& r);
    // Whether the "unplaced" line `voiding` is about the "placing" line `move`: the same run, name and file.
    static bool voids(const Record& voiding, const Record& move);

    static Json toJson(const Record& record);
    // Which of a line's fields parseLine keeps: every one, or those the journal's digest reads. The
    // others are checked all the same, so a line is a record or not alike.
    enum class Fields { all, digest };
    // Nullopt when the line is not a record (bad JSON, a missing or mistyped field).
    static std::optional<Record> parseLine(std::string_view line, Fields keep = Fields::all);

private:
    std::filesystem::path path_;
};

class JournalDigest;

// Reads journal files incrementally: each read parses only the bytes added since the previous read
// of the same file, and folds them into the file's digest; no line is kept. One instance for the
// process.
class JournalCache {
public:
    static JournalCache& shared();
    JournalCache();
    ~JournalCache();

    // Every record of the file in file order, read now from the file and kept nowhere; a missing or
    // unreadable file gives none. Never throws.
    std::vector<Journal::Record> records(const std::filesystem::path& file);
    // Runs `ask` under the cache's lock with the file's digest brought up to date (empty for a
    // missing or unreadable file). Never throws but what `ask` throws.
    void read(const std::filesystem::path& file, const std::function<void(const JournalDigest&)>& ask);
    // The item's lines, each read back from where the digest says it starts.
    std::vector<Journal::Record> linesOf(const std::filesystem::path& file, const std::string& item);

    // The file is read this much at a time. A line longer than maxLineBytes (no record comes near
    // it) is passed over like any line that does not read.
    static constexpr std::size_t chunkBytes = std::size_t(1) << 20;
    static constexpr std::size_t maxLineBytes = std::size_t(4) << 20;

private:
    struct Entry;
    // The file's entry read up to its end; null when the file cannot be read.
    Entry* refresh(const std::filesystem::path& file, int fd);
    std::mutex mutex_;
    std::map<std::string, std::unique_ptr<Entry>> entries_;
};

} // namespace shrinkwell
