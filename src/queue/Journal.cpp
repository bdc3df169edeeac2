#include "queue/Journal.h"

#include "queue/JournalDigest.h"

#include "runtime/AtomicFile.h"
#include "runtime/FileWrites.h"
#include "runtime/FreedMemory.h"
#include "runtime/Json.h"
#include "runtime/RegularFile.h"
#include "runtime/UniqueFd.h"
#include "runtime/Utf8.h"
#include "runtime/WriteTarget.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <fcntl.h>
#include <iostream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shrinkwell {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const char* action, const fs::path& path) {
    throwFileError(action, path, errno);
}

std::string notRegularSentence(const fs::path& path) {
    return "The job journal " + quotedName(path) + " is a folder, a pipe or a device instead of a file, so "
           "the job's result cannot be recorded. Move it away and try again.";
}

[[noreturn]] void notRegular(const fs::path& path) { throw FileError(notRegularSentence(path), path, EINVAL); }

void appendLine(const fs::path& path, std::string line) {
    if (path.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        if (ec) throwFileError("create the folder of", path, ec.value());
    }
    // Non-blocking, so a pipe in the journal's place is refused below instead of hanging the job.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644));
    // A link that leads round in a circle is no file either.
    if (!fd.valid() && (errno == EISDIR || errno == ELOOP)) notRegular(path);
    if (!fd.valid()) fail("open", path);
    // One writer at a time, across threads and processes alike (flock binds the open file).
    while (::flock(fd.get(), LOCK_EX) != 0)
        if (errno != EINTR) fail("lock", path);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) fail("read the size of", path);
    if (!S_ISREG(info.st_mode)) notRegular(path);
    const off_t before = info.st_size;
    if (before > 0) {
        // A line torn by an earlier crash would swallow this one: start on a fresh line.
        char last = '\n';
        if (::pread(fd.get(), &last, 1, before - 1) == 1 && last != '\n') line.insert(line.begin(), '\n');
    }
    int saved = FileWrites::writeAll(fd.get(), line.data(), line.size());
    if (saved == 0 && ::fsync(fd.get()) != 0) saved = errno;
    if (saved != 0) {
        // Never leave half a line behind for the readers.
        if (::ftruncate(fd.get(), before) == 0) ::fsync(fd.get());
        throwFileError("write to", path, saved);
    }
}

template <typename T>
void put(Json& object, const char* key, const std::optional<T>& value) {
    json::putOptional(object, key, value);
}

} // namespace

Json Journal::toJson(const Record& r) {
    Json j = Json::object();
    j["timestamp"] = r.timestamp;
    j["status"] = r.status;
    j["assetIdentifier"] = r.assetIdentifier;
    j["filename"] = r.filename;
    put(j, "sourceSize", r.sourceSize);
    put(j, "destinationSize", r.destinationSize);
    put(j, "savingBytes", r.savingBytes);
    put(j, "elapsedSeconds", r.elapsedSeconds);
    put(j, "errors", r.errors);
    put(j, "warnings", r.warnings);
    put(j, "message", r.message);
    put(j, "compressedPath", r.compressedPath);
    put(j, "originalPath", r.originalPath);
    put(j, "originalPaths", r.originalPaths);
    put(j, "importedAssetIdentifier", r.importedAssetIdentifier);
    put(j, "importVerified", r.importVerified);
    put(j, "fieldsCopied", r.fieldsCopied);
    put(j, "kind", r.kind);
    put(j, "placedFrom", r.placedFrom);
    put(j, "placedFile", r.placedFile);
    put(j, "fileVerdict", r.fileVerdict);
    put(j, "run", r.run);
    put(j, "lockFile", r.lockFile);
    return j;
}

namespace {
std::optional<std::vector<std::string>> stringList(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_array()) throw JsonFormatError("not a list");
    std::vector<std::string> list;
    for (const auto& item : *it) {
        if (!item.is_string()) throw JsonFormatError("not a string");
        list.push_back(item.get<std::string>());
    }
    return list;
}
} // namespace

std::optional<Journal::Record> Journal::parseLine(std::string_view line) {
    auto parsed = parseJson(line);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const Json& j = *parsed;
    try {
        Record r;
        r.timestamp = json::required<double>(j, "timestamp");
        r.status = json::required<std::string>(j, "status");
        r.assetIdentifier = json::required<std::string>(j, "assetIdentifier");
        r.filename = json::required<std::string>(j, "filename");
        r.sourceSize = json::optional<int64_t>(j, "sourceSize");
        r.destinationSize = json::optional<int64_t>(j, "destinationSize");
        r.savingBytes = json::optional<int64_t>(j, "savingBytes");
        r.elapsedSeconds = json::optional<Seconds>(j, "elapsedSeconds");
        r.errors = stringList(j, "errors");
        r.warnings = stringList(j, "warnings");
        r.message = json::optional<std::string>(j, "message");
        r.compressedPath = json::optional<std::string>(j, "compressedPath");
        r.originalPath = json::optional<std::string>(j, "originalPath");
        r.originalPaths = stringList(j, "originalPaths");
        r.importedAssetIdentifier = json::optional<std::string>(j, "importedAssetIdentifier");
        r.importVerified = json::optional<bool>(j, "importVerified");
        r.fieldsCopied = json::optional<bool>(j, "fieldsCopied");
        r.kind = json::optional<std::string>(j, "kind");
        r.placedFrom = json::optional<std::string>(j, "placedFrom");
        r.placedFile = json::optional<std::string>(j, "placedFile");
        r.fileVerdict = json::optional<bool>(j, "fileVerdict");
        r.run = json::optional<std::string>(j, "run");
        r.lockFile = json::optional<std::string>(j, "lockFile");
        return r;
    } catch (const JsonFormatError&) {
        return std::nullopt;
    }
}

void Journal::append(const Record& record) const {
    try {
        appendOrThrow(record);
    } catch (const std::exception& e) {
        std::cout << "Could not write journal: " << e.what() << std::endl;
    }
}

void Journal::appendOrThrow(const Record& record) const { appendLine(path_, dumpJson(toJson(record)) + "\n"); }

std::optional<std::string> Journal::notWritable() const {
    struct stat info {};
    if (::stat(path_.c_str(), &info) == 0) {
        if (S_ISREG(info.st_mode)) return std::nullopt;
    } else if (errno != ELOOP) {
        return std::nullopt; // not there yet: the first line makes it
    }
    return notRegularSentence(path_);
}

int Journal::appendError() const {
    UniqueFd fd(::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.valid()) return 0;
    if (errno != ENOENT) return errno;
    std::error_code ec;
    // The first line makes the journal where its link leads; only the journal's own folders are made
    // on the way, so a link into a folder that is not there fails as the line would.
    const fs::path target = writeTarget(path_);
    if (target != path_ && !fs::is_directory(target.parent_path(), ec)) return ENOENT;
    fs::path folder = target.parent_path();
    while (!folder.empty() && !fs::exists(folder, ec) && folder != folder.parent_path()) folder = folder.parent_path();
    return ::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

KeySet Journal::completedAssetIdentifiers() const { return sets().completed; }

KeySet Journal::importedCopyIdentifiers() const { return sets().importedCopies; }

Journal::Sets Journal::sets() const {
    Sets sets;
    JournalCache::shared().read(path_, [&](const JournalDigest& digest) {
        sets = {digest.completed(), digest.importedCopies(), digest.settledPhotos()};
    });
    return sets;
}

std::vector<Journal::Record> Journal::linesOf(const std::string& item) const {
    return JournalCache::shared().linesOf(path_, item);
}

std::vector<Journal::UnfinishedMove> Journal::unfinishedMoves() const {
    std::vector<UnfinishedMove> moves;
    JournalCache::shared().read(path_, [&](const JournalDigest& digest) { moves = digest.unfinishedMoves(); });
    return moves;
}

const std::optional<std::string>& Journal::movedPath(const Record& r) {
    static const std::optional<std::string> none;
    if (!r.placedFile) return none;
    if (r.status == placing) return r.compressedPath;
    return r.status == archiving ? r.originalPath : none;
}

bool Journal::deniesVerification(const std::string& warning) {
    // Earlier versions named the library after the other platform's photo application.
    static const std::set<std::string, std::less<>> denying{
        liveNotTurnedOffWarning,
        notImportedAgainWarning,
        notImportedAgainPhotoWarning,
        "Live is turned off on the original, but Photos did not turn it off on the copy: the copy plays as a Live Photo.",
        "Not imported again: a copy of this clip is already in Photos (imported earlier by Pressbloom).",
        "Not imported again: a copy of this photo is already in Photos (imported earlier by Pressbloom).",
    };
    return denying.contains(warning);
}

std::optional<Journal::ImportedCopy> Journal::importedCopy(const std::string& asset) const {
    std::optional<ImportedCopy> copy;
    for (const Record& r : linesOf(asset)) {
        if (r.status == importRejected) {
            if (copy && r.importedAssetIdentifier == copy->identifier) copy.reset();
            continue;
        }
        if (r.importedAssetIdentifier) {
            std::optional<ImportedCopy> previous;
            if (copy && copy->identifier == *r.importedAssetIdentifier) previous = copy;
            ImportedCopy next;
            next.identifier = *r.importedAssetIdentifier;
            next.fieldsCopied = r.fieldsCopied ? *r.fieldsCopied : (previous ? previous->fieldsCopied : false);
            if (r.importVerified) {
                bool denied = false;
                if (r.warnings)
                    for (const auto& w : *r.warnings) denied = denied || deniesVerification(w);
                next.verified = *r.importVerified && !denied;
            } else {
                next.verified = previous ? previous->verified : false;
            }
            copy = next;
        } else if (r.fieldsCopied && copy) {
            copy->fieldsCopied = *r.fieldsCopied;
        }
    }
    return copy;
}

namespace {

// Reads the file from `from` to `size` a chunk at a time, so a huge journal (or a huge file in its
// place) never needs its whole unread part in memory at once, and calls `take(text, start, ended)`
// for each line with where it starts: ended by a line feed, or the bytes after the last line feed
// (a line still being written, or cut by a crash). A line longer than maxLineBytes is passed over,
// unread. Returns where the last line ended by a line feed ends.
template <typename Take>
std::uint64_t scanLines(int fd, std::uint64_t from, std::uint64_t size, Take take) {
    std::string chunk(JournalCache::chunkBytes, '\0');
    std::string line; // only the part of a line that a chunk cut
    bool overlong = false;
    std::uint64_t position = from, lineStart = from;
    while (position < size) {
        const ssize_t n = ::pread(fd, chunk.data(), std::min<std::uint64_t>(chunk.size(), size - position), off_t(position));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        std::string_view read(chunk.data(), std::size_t(n));
        for (std::size_t feed; (feed = read.find('\n')) != std::string_view::npos; read.remove_prefix(feed + 1)) {
            const std::uint64_t next = position + std::uint64_t(read.data() - chunk.data()) + feed + 1;
            if (!overlong) {
                std::string_view complete = read.substr(0, feed);
                if (!line.empty()) complete = line.append(complete);
                if (!complete.empty()) take(complete, lineStart, true);
            }
            lineStart = next;
            line.clear();
            overlong = false;
        }
        if (!overlong) line.append(read);
        if (line.size() > JournalCache::maxLineBytes) {
            line.clear();
            overlong = true;
        }
        position += std::uint64_t(n);
    }
    if (!overlong && !line.empty()) take(std::string_view(line), lineStart, false);
    return lineStart;
}

// The line that starts at `offset`, up to its line feed or the file's end.
std::optional<Journal::Record> lineAt(int fd, std::uint64_t offset) {
    std::string line;
    char buffer[4096];
    while (line.size() <= JournalCache::maxLineBytes) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, off_t(offset + line.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        const std::string_view read(buffer, std::size_t(n));
        const auto feed = read.find('\n');
        line.append(read.substr(0, feed));
        if (feed != std::string_view::npos) return Journal::parseLine(line);
    }
    return Journal::parseLine(line);
}

} // namespace

struct JournalCache::Entry {
    std::uint64_t offset = 0; // where the next line to read starts
    std::string head;         // the file's first bytes as last seen, at most 256
    JournalDigest digest;
};

JournalCache::JournalCache() = default;
JournalCache::~JournalCache() = default;

JournalCache& JournalCache::shared() {
    static JournalCache* cache = new JournalCache(); // lives for the whole process
    return *cache;
}

std::vector<Journal::Record> JournalCache::records(const fs::path& file) {
    std::vector<Journal::Record> all;
    UniqueFd fd = RegularFile::open(file);
    if (!fd.valid()) return all;
    const off_t end = ::lseek(fd.get(), 0, SEEK_END);
    scanLines(fd.get(), 0, end < 0 ? 0 : std::uint64_t(end), [&](std::string_view text, std::uint64_t, bool) {
        if (auto record = Journal::parseLine(text)) all.push_back(std::move(*record));
    });
    return all;
}

JournalCache::Entry* JournalCache::refresh(const fs::path& file, int fd) {
    constexpr std::size_t headLength = 256;
    const std::string key = file.string();
    if (fd < 0) {
        entries_.erase(key);
        return nullptr;
    }
    const off_t endOffset = ::lseek(fd, 0, SEEK_END);
    const std::uint64_t size = endOffset < 0 ? 0 : std::uint64_t(endOffset);
    std::string head(headLength, '\0');
    const ssize_t headRead = ::pread(fd, head.data(), headLength, 0);
    head.resize(headRead < 0 ? 0 : std::size_t(headRead));

    auto& slot = entries_[key];
    const bool sameFile = slot && size >= slot->offset && head.size() >= slot->head.size() &&
                          head.compare(0, slot->head.size(), slot->head) == 0;
    if (!sameFile) slot = std::make_unique<Entry>(); // new, replaced or cut shorter: read again from the start
    Entry& entry = *slot;
    if (entry.offset >= size) return &entry;
    const std::uint64_t from = entry.offset;
    std::uint64_t readTo = 0;
    const std::uint64_t ended = scanLines(fd, entry.offset, size, [&](std::string_view text, std::uint64_t start, bool isEnded) {
        const auto record = Journal::parseLine(text);
        if (!record) return;
        entry.digest.add(*record, start);
        // A last line that already reads whole lacks only its line feed, which the next line
        // written puts before itself: it is taken now, once.
        if (!isEnded) readTo = size;
    });
    entry.offset = std::max(ended, readTo);
    entry.head = std::move(head);
    entry.digest.settle();
    // A long read (a start's) frees far more than the digest keeps: the parsed lines and the
    // batch's changes. Without this the process would stay that large.
    if (size - from > chunkBytes) returnFreedMemory();
    return &entry;
}

void JournalCache::read(const fs::path& file, const std::function<void(const JournalDigest&)>& ask) {
    static const JournalDigest empty;
    std::lock_guard lock(mutex_);
    UniqueFd fd = RegularFile::open(file);
    const Entry* entry = refresh(file, fd.valid() ? fd.get() : -1);
    ask(entry ? entry->digest : empty);
}

std::vector<Journal::Record> JournalCache::linesOf(const fs::path& file, const std::string& item) {
    std::vector<Journal::Record> lines;
    std::lock_guard lock(mutex_);
    UniqueFd fd = RegularFile::open(file);
    const Entry* entry = refresh(file, fd.valid() ? fd.get() : -1);
    if (!entry) return lines;
    for (const std::uint64_t offset : entry->digest.offsetsOf(item))
        if (auto line = lineAt(fd.get(), offset); line && line->assetIdentifier == item) lines.push_back(std::move(*line));
    return lines;
}

} // namespace shrinkwell
