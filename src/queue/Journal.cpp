#include "queue/Journal.h"

#include "queue/JournalDigest.h"

#include "model/media/Format.h"
#include "runtime/AtomicFile.h"
#include "runtime/Disks.h"
#include "runtime/FileWrites.h"
#include "runtime/FreedMemory.h"
#include "runtime/Json.h"
#include "runtime/RegularFile.h"
#include "runtime/UniqueFd.h"
#include "runtime/Utf8.h"
#include "runtime/WriteTarget.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <set>
#include <type_traits>
#include <variant>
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

using Record = Journal::Record;
using Member = std::variant<double Record::*, std::string Record::*, std::optional<int64_t> Record::*,
                            std::optional<Seconds> Record::*, std::optional<std::string> Record::*,
                            std::optional<bool> Record::*, std::optional<std::vector<std::string>> Record::*>;

// A line's keys, in the order a line is written. A plain member (a number or a text) is required; an
// optional one is written only with a value. `digest` marks what the journal's digest reads, which
// is all a start keeps: the other fields of its lines are checked, not copied. A new field is a
// member of Record and a row here, which the writer and both reads follow.
struct LineField {
    std::string_view key;
    Member member;
    bool digest;
};
const LineField lineFields[] = {
    {"timestamp", &Record::timestamp, true},
    {"status", &Record::status, true},
    {"assetIdentifier", &Record::assetIdentifier, true},
    {"filename", &Record::filename, false},
    {"sourceSize", &Record::sourceSize, false},
    {"destinationSize", &Record::destinationSize, false},
    {"savingBytes", &Record::savingBytes, false},
    {"elapsedSeconds", &Record::elapsedSeconds, false},
    {"errors", &Record::errors, false},
    {"warnings", &Record::warnings, false},
    {"message", &Record::message, false},
    {"compressedPath", &Record::compressedPath, true},
    {"originalPath", &Record::originalPath, true},
    {"originalPaths", &Record::originalPaths, true},
    {"importedAssetIdentifier", &Record::importedAssetIdentifier, true},
    {"importVerified", &Record::importVerified, false},
    {"fieldsCopied", &Record::fieldsCopied, false},
    {"originalInAlbum", &Record::originalInAlbum, false},
    {"kind", &Record::kind, true},
    {"placedFrom", &Record::placedFrom, false},
    {"placedFile", &Record::placedFile, true},
    {"fileVerdict", &Record::fileVerdict, true},
    {"run", &Record::run, true},
    {"lockFile", &Record::lockFile, true},
};
constexpr std::size_t lineFieldCount = std::size(lineFields);
static_assert(lineFieldCount <= 64, "a line's fields are told apart by the bits of one word");

template <typename T>
constexpr bool isRequired = std::is_same_v<T, double Record::*> || std::is_same_v<T, std::string Record::*>;

// Reads one line's object straight into a record as the parser meets its values, with no document
// in between: a start reads hundreds of thousands of lines. Accepts exactly the lines a document
// would give a record: an object whose required keys hold values of their types and whose other
// known keys hold their type or null; unknown keys are passed over; a key given twice counts as
// its last value.
class LineReader : public nlohmann::json_sax<Json> {
public:
    LineReader(Record& record, Journal::Fields keep) : record_(record), all_(keep == Journal::Fields::all) {}

    bool complete() const {
        static const std::uint64_t required = [] {
            std::uint64_t bits = 0;
            for (std::size_t i = 0; i < lineFieldCount; ++i)
                if (std::visit([](auto m) { return isRequired<decltype(m)>; }, lineFields[i].member)) bits |= bit(i);
            return bits;
        }();
        return wrong_ == 0 && (given_ & required) == required;
    }

    bool null() override {
        return value([&](auto m) {
            if constexpr (!isRequired<decltype(m)>) record_.*m = std::nullopt;
            given_ &= ~bit(field_); // a required key that is null is missing
            return true;
        });
    }
    bool boolean(bool v) override {
        return value([&](auto m) { return store<std::optional<bool> Record::*>(m, v); });
    }
    bool number_integer(number_integer_t v) override {
        return value([&](auto m) { return store<std::optional<int64_t> Record::*>(m, v) || number(m, double(v)); });
    }
    bool number_unsigned(number_unsigned_t v) override {
        const bool fits = v <= std::uint64_t(std::numeric_limits<int64_t>::max()); // a larger count is malformed
        return value([&](auto m) { return (fits && store<std::optional<int64_t> Record::*>(m, int64_t(v))) || number(m, double(v)); });
    }
    bool number_float(number_float_t v, const string_t&) override {
        return value([&](auto m) { return number(m, v); });
    }
    bool string(string_t& v) override {
        if (listing_) {
            if (depth_ == 2) list_.push_back(std::move(v));
            return true;
        }
        return value([&](auto m) {
            return store<std::string Record::*>(m, std::move(v)) || store<std::optional<std::string> Record::*>(m, std::move(v));
        });
    }
    bool binary(binary_t&) override { return false; } // JSON text has none
    bool start_object(std::size_t) override {
        if (depth_ == 0) return ++depth_, true;
        return open(false);
    }
    bool key(string_t& k) override {
        if (depth_ != 1) return true;
        field_ = lineFieldCount;
        for (std::size_t i = 0; i < lineFieldCount && field_ == lineFieldCount; ++i)
            if (lineFields[i].key == k) field_ = i;
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return depth_ > 0 && open(true); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    static std::uint64_t bit(std::size_t field) { return std::uint64_t(1) << field; }
    bool kept() const { return all_ || lineFields[field_].digest; }

    // A value of the top object's current key: `take` stores it or says it is of the wrong type. A
    // value inside a list makes the list wrong; elsewhere, within an unknown key's value, it is
    // passed over. A value outside any object ends the read: the line is no record.
    template <typename Take>
    bool value(Take take) {
        if (depth_ == 0) return false;
        if (listing_ && depth_ == 2) wrong_ |= bit(field_);
        if (depth_ != 1 || field_ == lineFieldCount) return true;
        wrong_ &= ~bit(field_);
        given_ |= bit(field_);
        if (!std::visit(take, lineFields[field_].member)) wrong_ |= bit(field_);
        return true;
    }
    template <typename Wanted, typename M, typename V>
    bool store(M member, V&& v) {
        if constexpr (std::is_same_v<M, Wanted>) {
            if (kept()) record_.*member = std::forward<V>(v);
            return true;
        } else {
            return false;
        }
    }
    template <typename M>
    bool number(M member, double v) {
        if constexpr (std::is_same_v<M, double Record::*>) return store<M>(member, v);
        else if constexpr (std::is_same_v<M, std::optional<Seconds> Record::*>) return store<M>(member, Seconds(v));
        else return false;
    }
    bool open(bool array) {
        if (depth_ == 1 && field_ != lineFieldCount) {
            const bool list = array && std::holds_alternative<std::optional<std::vector<std::string>> Record::*>(
                                           lineFields[field_].member);
            wrong_ = list ? wrong_ & ~bit(field_) : wrong_ | bit(field_);
            given_ |= bit(field_);
            listing_ = list;
            list_.clear();
        } else if (listing_ && depth_ == 2) {
            wrong_ |= bit(field_); // a list holds texts only
        }
        ++depth_;
        return true;
    }
    bool close() {
        if (--depth_ == 1 && listing_) {
            listing_ = false;
            if (kept()) record_.*std::get<std::optional<std::vector<std::string>> Record::*>(lineFields[field_].member) = std::move(list_);
            list_ = {};
        }
        return true;
    }

    Record& record_;
    const bool all_;
    int depth_ = 0;                       // 1: in the line's object
    std::size_t field_ = lineFieldCount;  // the top object's current key, lineFieldCount for an unknown one
    std::uint64_t given_ = 0, wrong_ = 0; // by field: given a value (null takes it back), of the wrong type
    bool listing_ = false;                // reading a list field's items
    std::vector<std::string> list_;
};

} // namespace

Json Journal::toJson(const Record& r) {
    Json j = Json::object();
    for (const auto& [key, member, digest] : lineFields) {
        const auto& name = key; // clang before 16 lets no lambda capture a structured binding
        std::visit([&](auto m) {
            if constexpr (isRequired<decltype(m)>) j[std::string(name)] = r.*m;
            else json::putOptional(j, name, r.*m);
        }, member);
    }
    return j;
}

namespace {

// Hands a plain line's values to a reader as the JSON library's parser would, several times faster:
// a line whose texts hold no escape, no control character and nothing past ASCII, whose numbers have
// no exponent, and whose objects and lists nest a few deep. Each line the program writes is one,
// unless a name in it is not ASCII. Any other line is told apart and left to the library's parser.
class PlainLineScanner {
public:
    enum class Result { read, notJson, notPlain };
    PlainLineScanner(std::string_view line, LineReader& reader) : at_(line.data()), end_(line.data() + line.size()), reader_(reader) {}

    Result scan() {
        space();
        if (at_ == end_ || *at_ != '{') return Result::notPlain;
        if (const Result r = value(0); r != Result::read) return r;
        space();
        return at_ == end_ ? Result::read : Result::notPlain;
    }

private:
    static constexpr int deepest = 8;

    void space() {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r')) ++at_;
    }
    bool take(char c) {
        space();
        if (at_ == end_ || *at_ != c) return false;
        ++at_;
        return true;
    }
    static Result told(bool accepted) { return accepted ? Result::read : Result::notJson; }

    // A text's bytes into text_, after its opening quote.
    bool text() {
        const char* start = at_;
        while (at_ != end_ && *at_ != '"') {
            const auto byte = static_cast<unsigned char>(*at_);
            if (byte < 0x20 || byte >= 0x80 || byte == '\\') return false;
            ++at_;
        }
        if (at_ == end_) return false;
        text_.assign(start, at_);
        ++at_;
        return true;
    }
    Result number() {
        const char* start = at_;
        if (at_ != end_ && *at_ == '-') ++at_;
        const char* digits = at_;
        while (at_ != end_ && *at_ >= '0' && *at_ <= '9') ++at_;
        if (at_ == digits || (*digits == '0' && at_ - digits > 1)) return Result::notPlain; // none, or a leading zero
        const bool whole = at_ == end_ || *at_ != '.';
        if (!whole) {
            const char* fraction = ++at_;
            while (at_ != end_ && *at_ >= '0' && *at_ <= '9') ++at_;
            if (at_ == fraction) return Result::notPlain;
        }
        if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) return Result::notPlain;
        if (!whole) {
            double v = 0;
            const auto [end, error] = std::from_chars(start, at_, v);
            if (error != std::errc() || end != at_) return Result::notPlain;
            text_.assign(start, at_);
            return told(reader_.number_float(v, text_));
        }
        if (*start == '-') {
            std::int64_t v = 0;
            const auto [end, error] = std::from_chars(start, at_, v);
            if (error != std::errc() || end != at_) return Result::notPlain; // past the range: a fraction to the library
            return told(reader_.number_integer(v));
        }
        std::uint64_t v = 0;
        const auto [end, error] = std::from_chars(start, at_, v);
        if (error != std::errc() || end != at_) return Result::notPlain;
        return told(reader_.number_unsigned(v));
    }
    Result word(std::string_view w) {
        if (std::size_t(end_ - at_) < w.size() || std::string_view(at_, w.size()) != w) return Result::notPlain;
        at_ += w.size();
        return Result::read;
    }
    Result value(int depth) {
        space();
        if (at_ == end_) return Result::notPlain;
        switch (*at_) {
        case '"':
            ++at_;
            if (!text()) return Result::notPlain;
            return told(reader_.string(text_));
        case 't':
            if (word("true") != Result::read) return Result::notPlain;
            return told(reader_.boolean(true));
        case 'f':
            if (word("false") != Result::read) return Result::notPlain;
            return told(reader_.boolean(false));
        case 'n':
            if (word("null") != Result::read) return Result::notPlain;
            return told(reader_.null());
        case '[':
        case '{': {
            const bool list = *at_++ == '[';
            if (depth == deepest) return Result::notPlain;
            if (!(list ? reader_.start_array(std::size_t(-1)) : reader_.start_object(std::size_t(-1)))) return Result::notJson;
            if (!take(list ? ']' : '}')) {
                do {
                    if (!list) {
                        if (!take('"') || !text()) return Result::notPlain;
                        if (!reader_.key(text_)) return Result::notJson;
                        if (!take(':')) return Result::notPlain;
                    }
                    if (const Result r = value(depth + 1); r != Result::read) return r;
                } while (take(','));
                if (!take(list ? ']' : '}')) return Result::notPlain;
            }
            return told(list ? reader_.end_array() : reader_.end_object());
        }
        default:
            return number();
        }
    }

    const char* at_;
    const char* const end_;
    LineReader& reader_;
    std::string text_; // the text or key being handed over
};

} // namespace

std::optional<Journal::Record> Journal::parseLine(std::string_view line, Fields keep) {
    Record r;
    LineReader reader(r, keep);
    switch (PlainLineScanner(line, reader).scan()) {
    case PlainLineScanner::Result::read: return reader.complete() ? std::optional(std::move(r)) : std::nullopt;
    case PlainLineScanner::Result::notJson: return std::nullopt;
    case PlainLineScanner::Result::notPlain: break;
    }
    r = Record();
    LineReader again(r, keep);
    if (!Json::sax_parse(line.data(), line.data() + line.size(), &again) || !again.complete()) return std::nullopt;
    return r;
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

std::string Journal::fullDiskSentence(const DiskRoom& room) const {
    const std::string disk =
        "The disk " + quotedPath(diskOf(path_)) + " that holds the job journal " + quotedPath(path_);
    const std::string free = Format::byteCount(static_cast<std::int64_t>(room.bytes)) + " free";
    if (!room.takesNewFiles)
        return disk + " has no room for new files (" + free +
               ", but it holds as many files as it can), so no job's result could be recorded. Delete files you no "
               "longer need from that disk, then use Retry.";
    return disk + " is full (" + free +
           "), so no job's result could be recorded. Free some space on that disk, then use Retry.";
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

bool Journal::voids(const Record& voiding, const Record& move) {
    return voiding.status == unplaced && move.status == placing && voiding.run == move.run &&
           voiding.placedFile == move.placedFile && voiding.compressedPath && move.compressedPath &&
           fs::path(*voiding.compressedPath).lexically_normal() == fs::path(*move.compressedPath).lexically_normal();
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
        const auto record = Journal::parseLine(text, Journal::Fields::digest);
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
