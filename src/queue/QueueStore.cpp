#include "queue/QueueStore.h"

#include "queue/ClaimedCopies.h"
#include "queue/Journal.h"
#include "runtime/AtomicFile.h"
#include "runtime/Dates.h"
#include "runtime/Error.h"
#include "runtime/FileWrites.h"
#include "runtime/Json.h"
#include "runtime/RegularFile.h"
#include "runtime/Text.h"
#include "runtime/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <new>
#include <set>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <variant>

namespace shrinkwell {
namespace fs = std::filesystem;

namespace {

constexpr int currentVersion = 1;

const char* const peopleAndEdits =
    "Not copied: people and edits \u2014 there is no public API for them. Photos recognises faces in the copy on "
    "its own; the copy is made from the rendered video, so edits are baked in and cannot be reverted.";
const char* const subtypesLost =
    "Imported copy: media subtypes 0x400000 were lost \u2014 check that HDR or Dolby Vision is still shown in Photos.";
const char* const notActionMode = "Imported copy: not marked as Action Mode in the library. The video itself isn't affected.";
// The same warning as older versions worded it.
const char* const notActionModeBefore =
    "Imported copy: not marked as Action Mode in Photos. The video itself isn't affected.";

// Older versions wrote warnings that later turned out to be wrong or worded badly. Whether the job
// changed.
bool migrate(EncodeJob& job) {
    auto& warnings = job.result.warnings;
    if (warnings.empty()) return false;
    const auto before = std::pair(warnings, job.result.importVerified);
    std::erase(warnings, std::string(peopleAndEdits));
    if (auto it = std::find(warnings.begin(), warnings.end(), subtypesLost); it != warnings.end()) {
        *it = notActionMode;
        bool otherImportWarning = std::any_of(warnings.begin(), warnings.end(), [](const std::string& w) {
            return w.rfind("Imported copy:", 0) == 0 && w != notActionMode && w != notActionModeBefore;
        });
        if (!otherImportWarning) job.result.importVerified = true;
    }
    if (std::any_of(warnings.begin(), warnings.end(), Journal::deniesVerification))
        job.result.importVerified = false;
    return before != std::pair(warnings, job.result.importVerified);
}

// The file's bytes in memory of their own, handed back to the system as the jobs before them are
// read: a long list's text never stands beside all of its jobs.
class LoadedText {
public:
    LoadedText(const UniqueFd& fd, const fs::path& path, std::uint64_t maxBytes) {
        struct stat info {};
        if (::fstat(fd.get(), &info) != 0) throwFileError("read", path, errno);
        if (std::uint64_t(info.st_size) > maxBytes) throw FileError("The queue file is too large.", path, EFBIG);
        capacity_ = std::size_t(info.st_size);
        if (capacity_ == 0) return;
        void* memory = ::mmap(nullptr, capacity_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) throw FileError("There is not enough memory to read the queue file.", path, ENOMEM);
        data_ = static_cast<char*>(memory);
        while (size_ < capacity_) { // a file that grew meanwhile is read as it was when opened
            const ssize_t n = ::read(fd.get(), data_ + size_, capacity_ - size_);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throwFileError("read", path, errno);
            if (n == 0) break;
            size_ += std::size_t(n);
        }
    }
    ~LoadedText() {
        if (data_) ::munmap(data_, capacity_);
    }
    LoadedText(const LoadedText&) = delete;
    LoadedText& operator=(const LoadedText&) = delete;

    std::string_view text() const { return {data_, size_}; }
    // Hands back the whole pages before `offset`, which is never read again.
    void releaseBefore(std::size_t offset) {
        static const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
        const std::size_t end = offset / page * page;
        if (end < released_ + (std::size_t(4) << 20)) return; // a few megabytes at a time
        ::madvise(data_ + released_, end - released_, MADV_DONTNEED);
        released_ = end;
    }

private:
    char* data_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
    std::size_t released_ = 0;
};

// Finds the bounds of the document's values by their shape; what they hold is read strictly.
struct DocumentScan {
    std::string_view text;
    std::size_t at = 0;

    bool ended() const { return at >= text.size(); }
    char next() const { return ended() ? '\0' : text[at]; }
    void blank() {
        while (!ended() && isBlank(text[at])) ++at;
    }
    static bool isBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
    bool take(char c) {
        if (next() != c) return false;
        ++at;
        return true;
    }
    bool skipString() { // at its opening quote
        for (++at; at < text.size();) {
            // The library's search finds the next quote many bytes at a time; a quote after an odd
            // number of backslashes is part of the text.
            const void* quote = std::memchr(text.data() + at, '"', text.size() - at);
            if (!quote) break;
            const std::size_t end = std::size_t(static_cast<const char*>(quote) - text.data());
            std::size_t slashes = 0;
            while (end - slashes > at && text[end - slashes - 1] == '\\') ++slashes;
            at = end + 1;
            if (slashes % 2 == 0) return true;
        }
        at = text.size();
        return false;
    }
    // Past one value; false when the text ends inside it. A loop, not a recursion: the file decides
    // how deep its values nest.
    bool skipValue() {
        if (next() == '"') return skipString();
        if (next() != '{' && next() != '[') {
            while (!ended() && std::string_view(",:{}[]\" \n\r\t").find(text[at]) == std::string_view::npos) ++at;
            return true;
        }
        for (std::size_t depth = 0; !ended();) {
            if (text[at] == '"') {
                if (!skipString()) return false;
                continue;
            }
            if (text[at] == '{' || text[at] == '[') ++depth;
            else if ((text[at] == '}' || text[at] == ']') && --depth == 0) return ++at, true;
            ++at;
        }
        return false;
    }
    // Calls `each` at each value of the object or array opened here, and goes past its end; false
    // when the text is not JSON there.
    template <typename Each>
    bool members(char close, const Each& each) {
        ++at;
        blank();
        if (take(close)) return true;
        for (;;) {
            blank();
            if (!each()) return false;
            blank();
            if (take(close)) return true;
            if (!take(',')) return false;
        }
    }
};

// Why a text was not taken as JSON.
enum class Refusal { none, notJson, repeatedKey, tooDeep };

std::string refusalReason(Refusal refusal) {
    switch (refusal) {
    case Refusal::repeatedKey: return "an object in it names one key twice";
    case Refusal::tooDeep: return "its values nest deeper than a job's ever do";
    default: return "it is not complete JSON";
    }
}

// Builds the value as the library's parser does, and refuses what that parser would take but a
// job must not: a key named twice in one object (the parser keeps the last, so a job could take a
// member of another job's text) and nesting past `maxDepth` (the library's conversions and dumps
// recurse on it). The library's parser itself keeps its place in a list, not on the stack.
class StrictReading {
public:
    // A job nests four levels deep.
    static constexpr std::size_t maxDepth = 64;

    static Json parse(std::string_view text, Refusal* refusal = nullptr) {
        Json value;
        StrictReading reading(value);
        bool read = false;
        try {
            read = Json::sax_parse(text.begin(), text.end(), &reading);
        } catch (const std::exception&) {
            read = false;
        }
        if (refusal) *refusal = read ? Refusal::none : reading.refusal_;
        if (!read) value = Json(Json::value_t::discarded);
        return value;
    }

    bool null() { return dom_.null(); }
    bool boolean(bool value) { return dom_.boolean(value); }
    bool number_integer(Json::number_integer_t value) { return dom_.number_integer(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return dom_.number_unsigned(value); }
    bool number_float(Json::number_float_t value, const Json::string_t& text) { return dom_.number_float(value, text); }
    bool string(Json::string_t& value) { return dom_.string(value); }
    bool binary(Json::binary_t& value) { return dom_.binary(value); }
    bool start_object(std::size_t size) {
        if (!deeper()) return false;
        frames_.push_back(keyCount_);
        return dom_.start_object(size);
    }
    bool key(Json::string_t& key) {
        for (std::size_t i = frames_.back(); i < keyCount_; ++i)
            if (keys_[i] == key) return refuse(Refusal::repeatedKey);
        if (keyCount_ == keys_.size()) keys_.emplace_back();
        keys_[keyCount_++].assign(key); // the strings keep their room for the next object's keys
        return dom_.key(key);
    }
    bool end_object() {
        keyCount_ = frames_.back();
        frames_.pop_back();
        --depth_;
        return dom_.end_object();
    }
    bool start_array(std::size_t size) { return deeper() && dom_.start_array(size); }
    bool end_array() {
        --depth_;
        return dom_.end_array();
    }
    template <typename Exception>
    bool parse_error(std::size_t, const std::string&, const Exception&) {
        return refuse(Refusal::notJson);
    }

private:
    explicit StrictReading(Json& value) : dom_(value, false) {}
    bool deeper() { return ++depth_ <= maxDepth || refuse(Refusal::tooDeep); }
    bool refuse(Refusal refusal) {
        if (refusal_ == Refusal::none) refusal_ = refusal;
        return false;
    }

    nlohmann::detail::json_sax_dom_parser<Json> dom_;
    std::size_t depth_ = 0;
    std::vector<std::string> keys_; // of the objects open, each object's after its parent's
    std::size_t keyCount_ = 0;
    std::vector<std::size_t> frames_; // where each open object's keys begin
    Refusal refusal_ = Refusal::none;
};

// The last profile or options text read and its value.
template <typename T>
struct LastRead {
    std::string text;
    std::optional<T> value;
};

// Reads jobs queued together, which carry the same profile and options byte for byte, without
// parsing those texts again: a job's other members are parsed alone, and each distinct profile or
// options text is read once. A job it cannot read so (not an object, a key with escapes, a key
// named twice, any value that does not read) is none of its answers, and is read whole as any other
// job.
class JobReader {
public:
    // Reads the job at the scan's place and goes past it; leaves the place unchanged when it does not.
    std::optional<EncodeJob> read(DocumentScan& scan) {
        const std::size_t start = scan.at;
        auto job = readAt(scan);
        if (!job) scan.at = start;
        return job;
    }

private:
    std::optional<EncodeJob> readAt(DocumentScan& scan) {
        if (!split(scan)) return std::nullopt;
        const EncodingProfile* profile = settings(profile_, profileText_, "profile");
        const JobOptions* options = settings(options_, optionsText_, "options");
        if (!profile || !options) return std::nullopt;
        const Json others = StrictReading::parse(others_);
        if (others.is_discarded()) return std::nullopt;
        try {
            EncodeJob job;
            from_json(others, job, *profile, *options);
            return job;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    // The texts of the profile and the options, and the object of the other members in others_.
    bool split(DocumentScan& scan) {
        const std::string_view text = scan.text;
        if (scan.next() != '{') return false;
        others_.assign("{");
        profileText_ = optionsText_ = {};
        const bool object = scan.members('}', [&] {
            const std::size_t keyStart = scan.at;
            if (scan.next() != '"' || !scan.skipString()) return false;
            const std::string_view key = text.substr(keyStart, scan.at - keyStart);
            if (key.find('\\') != std::string_view::npos) return false;
            scan.blank();
            if (!scan.take(':')) return false;
            scan.blank();
            const std::size_t valueStart = scan.at;
            if (!scan.skipValue() || scan.at == valueStart) return false;
            const std::string_view value = text.substr(valueStart, scan.at - valueStart);
            // A key named twice is refused here as in the reading of the others.
            if (key == "\"profile\"") return std::exchange(profileText_, value).empty();
            if (key == "\"options\"") return std::exchange(optionsText_, value).empty();
            others_.append(others_.size() > 1 ? "," : "").append(text.substr(keyStart, scan.at - keyStart));
            return true;
        });
        others_ += '}';
        return object && !profileText_.empty() && !optionsText_.empty();
    }
    // The value of the text, read as the job's own key would be; none when it does not read.
    template <typename T>
    static const T* settings(LastRead<T>& last, std::string_view text, const char* key) {
        if (last.value && last.text == text) return &*last.value;
        last.value.reset();
        Json holder = Json::object();
        holder[key] = StrictReading::parse(text);
        if (holder[key].is_discarded()) return nullptr;
        try {
            last.value = json::required<T>(holder, key);
        } catch (const std::exception&) {
            return nullptr;
        }
        last.text.assign(text);
        return &*last.value;
    }

    LastRead<EncodingProfile> profile_;
    LastRead<JobOptions> options_;
    std::string others_;
    std::string_view profileText_, optionsText_;
};

// Where the jobs' texts begin. Every job is written as an object whose first member is its id, and
// no value inside a job is an object that begins so. A quote inside a string is always escaped, so
// these bytes never stand inside a string either: past a damage that leaves nothing telling text
// from structure, they still tell where the next job begins.
constexpr std::string_view jobIdKey = "\"id\"";

std::vector<std::size_t> jobStarts(std::string_view text, std::size_t from) {
    const auto blank = [&](std::size_t i) {
        while (i < text.size() && DocumentScan::isBlank(text[i])) ++i;
        return i;
    };
    std::vector<std::size_t> starts;
    for (std::size_t at = text.find('{', from); at != std::string_view::npos; at = text.find('{', at + 1)) {
        const std::size_t key = blank(at + 1);
        if (text.substr(key, jobIdKey.size()) != jobIdKey) continue;
        const std::size_t colon = blank(key + jobIdKey.size());
        if (colon < text.size() && text[colon] == ':') starts.push_back(at);
    }
    return starts;
}

// Whether the list goes on (or ends) at `at`, as it does after a whole job: a comma, a bracket or a
// brace (the list's, stray or not), the next job's start (`next`, its comma lost) or the file's end.
bool listGoesOnAt(std::string_view text, std::size_t at, std::size_t next) {
    DocumentScan scan{text, at};
    scan.blank();
    return scan.ended() || scan.at == next || std::string_view(",]}").find(scan.next()) != std::string_view::npos;
}

// The key, quotes included, of the member that stands at `at` past blanks; empty where none does.
std::string_view keyAt(std::string_view text, std::size_t at) {
    DocumentScan scan{text, at};
    scan.blank();
    const std::size_t key = scan.at;
    if (scan.next() != '"' || !scan.skipString()) return {};
    const std::size_t end = scan.at;
    scan.blank();
    return scan.next() == ':' ? text.substr(key, end - key) : std::string_view();
}

// Job texts pasted into a string of a broken job with their quotes unescaped stand whole in the
// file, but as that string's bytes. The text at starts[i] is such when a quote stands right before
// it and it (with the whole texts joined to it by commas) ends right before another that closes
// the string: then where those texts end, else none (starts[i] begins an element of the list).
std::optional<std::size_t> pastPastedTexts(std::string_view text, const std::vector<std::size_t>& starts, std::size_t i) {
    if (starts[i] == 0 || text[starts[i] - 1] != '"') return std::nullopt;
    for (;; ++i) {
        const std::size_t limit = i + 1 < starts.size() ? starts[i + 1] : text.size();
        DocumentScan run{text.substr(0, limit), starts[i]};
        if (!run.skipValue()) return std::nullopt;
        // The string's closing quote; a quote that opens a key follows an object a damage closed early.
        if (run.next() == '"' && keyAt(text, run.at).empty()) return run.at;
        run = {text, run.at};
        run.blank();
        run.take(',');
        run.blank();
        if (run.at != limit || limit == text.size()) return std::nullopt;
    }
}

struct DecodeFailure {
    std::string reason;
};

// A job of a readable file that does not read itself, as its text and why.
struct UnreadableJob {
    std::string text;
    std::string reason;
};

struct Decoded {
    OrderedJobs jobs;
    std::vector<UnreadableJob> unreadable;
    // Where each job's text stands in the file.
    std::vector<QueueStore::StoredText> places;
    // The document does not end as a whole one: cut short, or damaged past its list.
    bool unfinished = false;
    // The list's punctuation is not as written (a comma lost, a stray bracket, a second document's
    // head), or the document not whole: the file is to be written again.
    bool untidy = false;
    // The jobs after such punctuation: a save copies texts one byte apart as one piece, which
    // must not take a stray byte along.
    std::vector<std::size_t> loose;
};

// The jobs of the file and those of its jobs that cannot be read, or why the file cannot be read.
// Each job is parsed from its own text as soon as it is found and its tree dropped, and the text
// before it is handed back: a tree of the whole list would take many times the memory of the file.
//
// A job is loaded only from a text that is one whole object by itself: it holds no other job's
// start, the list goes on (or ends) right after it, and it reads strictly. Any other text is kept
// to be set aside, from where it stands to the next element's start (or the list's end): a damage
// costs the job it stands in, and no job ever takes another's members. Punctuation between
// elements that is not the list's as written (a comma lost, a bracket, the head of a second
// document) costs no job.
std::variant<Decoded, DecodeFailure> decode(LoadedText& loaded) {
    const DecodeFailure broken{"it is not complete JSON"};
    DocumentScan scan{loaded.text()};
    const std::string_view text = scan.text;
    if (text.starts_with("\xEF\xBB\xBF")) scan.at = 3; // a byte-order mark an editor put before the document
    scan.blank();
    if (scan.next() != '{') return DecodeFailure{Json::accept(text) ? "it is not a queue document" : broken.reason};
    Decoded made;
    std::optional<Json> version;
    bool listed = false; // "jobs" holds an array
    // Between elements: a bracket closed the list, and a brace after it the document (where jobs
    // written after the document stand).
    bool bracketClosed = false, closedBefore = false;
    JobReader reader;
    // The list's closing bracket when the file ends with it and the document's brace, else the
    // file's end: where a broken text goes on to when no job starts after it.
    const std::size_t listEnd = [&] {
        std::size_t end = text.size();
        while (end > 0 && DocumentScan::isBlank(text[end - 1])) --end;
        if (end == 0 || text[--end] != '}') return text.size();
        while (end > 0 && DocumentScan::isBlank(text[end - 1])) --end;
        return end > 0 && text[end - 1] == ']' ? end - 1 : text.size();
    }();
    std::vector<std::size_t> starts; // of the jobs, as jobStarts finds them
    std::size_t nextStart = 0;       // the first of them past the element being read
    const auto setAside = [&](std::size_t from, std::size_t to, std::string reason) {
        std::string_view piece = text.substr(from, to - from);
        const auto trim = [&] {
            while (!piece.empty() && DocumentScan::isBlank(piece.back())) piece.remove_suffix(1);
        };
        trim();
        if (!piece.empty() && piece.back() == ',') piece.remove_suffix(1), trim(); // the list's, before the next job
        if (!piece.empty()) made.unreadable.push_back({std::string(piece), std::move(reason)});
    };
    // The first start from starts[i] on that begins an element of the list.
    const auto elementStartFrom = [&](std::size_t i) {
        while (i < starts.size()) {
            const auto past = pastPastedTexts(text, starts, i);
            if (!past) break;
            while (i < starts.size() && starts[i] < *past) ++i;
        }
        return i;
    };
    // Whether the list goes on at `at` as written: a comma and no job's member after it (a job that
    // lost its brace begins with its id), the next job's start, or the list's end. A text that does
    // not read and stands otherwise is part of a damaged job's text (an object of it closed early,
    // or one of its nested objects): one broken text with what follows it.
    const auto goesOnAsWritten = [&](std::size_t at, std::size_t next) {
        DocumentScan after{text, at};
        after.blank();
        if (after.ended() || after.at == next) return true;
        if (after.next() == ']') return starts.empty() || starts.back() < after.at;
        if (!after.take(',')) return false;
        const std::string_view key = keyAt(text, after.at);
        return key.empty() || key == jobIdKey;
    };
    // Reads the list's element at the scan's place and goes past it: past its text when that is
    // whole, else to the next element's start or the list's end. Whether its text was whole (the
    // list's comma is then due after it).
    const auto readElement = [&] {
        const std::size_t start = scan.at;
        while (nextStart < starts.size() && starts[nextStart] <= start) ++nextStart;
        const std::size_t limit = nextStart < starts.size() ? starts[nextStart] : text.size();
        // No text that holds the next job's start is whole, so none is read past it.
        DocumentScan element{text.substr(0, limit), start};
        std::optional<EncodeJob> job = reader.read(element);
        if (!job && !element.skipValue()) element.at = start;
        const std::size_t end = element.at;
        const auto setAsideToNextElement = [&] {
            nextStart = elementStartFrom(nextStart);
            scan.at = nextStart < starts.size() ? starts[nextStart] : listEnd > start ? listEnd : text.size();
            setAside(start, scan.at, broken.reason);
            return false;
        };
        if (end == start || !listGoesOnAt(text, end, limit)) return setAsideToNextElement();
        if (!job) {
            Refusal refusal = Refusal::none;
            const Json value = StrictReading::parse(text.substr(start, end - start), &refusal);
            try {
                if (value.is_discarded()) throw JsonFormatError(refusalReason(refusal));
                job = value.get<EncodeJob>();
            } catch (const std::exception& e) {
                if (!goesOnAsWritten(end, limit)) return setAsideToNextElement();
                setAside(start, end, e.what());
            }
        }
        scan.at = end;
        if (job) {
            made.jobs.push_back(std::move(*job));
            made.places.push_back({start, std::uint32_t(end - start)}); // a file is far shorter than 4 GiB
        }
        loaded.releaseBefore(end);
        return true;
    };
    // Past a key of a queue document's head ("version" and its number, or "jobs") at the scan's
    // place, the object's brace before it included; false, and the place unchanged, at anything else.
    const auto skipHeadKey = [&] {
        DocumentScan look = scan;
        look.take('{');
        const std::string_view key = keyAt(text, look.at);
        if (key != "\"jobs\"" && key != "\"version\"") return false;
        look.at = std::size_t(key.data() + key.size() - text.data());
        look.blank();
        look.take(':');
        look.blank();
        if (key == "\"version\"" && (look.ended() || look.next() < '0' || look.next() > '9' || !look.skipValue()))
            return false;
        scan.at = look.at;
        return true;
    };
    // What the list holds between elements: a comma where one is due. Other punctuation (a bracket
    // with jobs after it, a brace, the head of a second document) is passed as a lost comma is.
    // Whether an element follows, the list ended (past its bracket) or the file did.
    enum class After { element, list, file };
    const auto passBetween = [&](bool commaDue) {
        bool comma = false, other = false;
        for (;;) {
            scan.blank();
            if (scan.ended()) return After::file;
            const char c = scan.next();
            if (c == ']' && (starts.empty() || starts.back() < scan.at)) {
                made.untidy |= comma || other;
                ++scan.at;
                return After::list;
            }
            if (c == ',' || c == '[' || c == ']' || c == '}') {
                (c == ',' && !comma && !other ? comma : other) = true;
                bracketClosed = c == '[' ? false : bracketClosed || c == ']';
                closedBefore = bracketClosed && (c == '}' || closedBefore);
                ++scan.at;
            } else if ((c == '{' || c == '"') && skipHeadKey()) {
                other = true;
            } else {
                if (other || comma != commaDue) made.untidy = true, made.loose.push_back(made.jobs.size());
                return After::element;
            }
        }
    };
    // From after the list's opening bracket: true past its closing one, false where the file ends
    // inside the list.
    const auto readList = [&] {
        for (bool commaDue = false;;) {
            switch (passBetween(commaDue)) {
            case After::list: return true;
            case After::file: return false;
            case After::element: commaDue = readElement();
            }
        }
    };
    const auto readMember = [&] {
        const std::size_t keyStart = scan.at;
        if (scan.next() != '"' || !scan.skipString()) return false;
        const Json key = StrictReading::parse(text.substr(keyStart, scan.at - keyStart));
        scan.blank();
        if (!key.is_string() || !scan.take(':')) return false;
        scan.blank();
        if (key == "jobs" && scan.next() == '[') {
            // The jobs' starts are counted first, so a long list is made once at its length
            // instead of moving as it grows.
            starts = jobStarts(text, scan.at);
            nextStart = 0;
            made.jobs.reserve(made.jobs.size() + starts.size());
            made.places.reserve(made.places.size() + starts.size());
            listed = true;
            ++scan.at;
            return readList();
        }
        const std::size_t valueStart = scan.at;
        if (!scan.skipValue()) return false;
        Json value = StrictReading::parse(text.substr(valueStart, scan.at - valueStart));
        if (value.is_discarded()) return false;
        if (key == "version") version = std::move(value);
        return true;
    };
    // Once the version and the list were read, a file cut short or damaged after the list costs no
    // job: what a cut left of a job is set aside with the other broken texts. A file that ends past
    // jobs written after its list's end is not cut short.
    const bool whole = scan.members('}', readMember) && (scan.blank(), scan.ended());
    if (!whole && !(listed && version)) return broken;
    if (!version || !version->is_number_integer()) return DecodeFailure{"it has no format version"};
    const int64_t number = version->get<int64_t>();
    if (number != currentVersion)
        return DecodeFailure{"it was written by another version of Pressbloom (format " + std::to_string(number) + ")"};
    if (!listed) return DecodeFailure{"it has no list of jobs"};
    // Text with a string in it where the document should end is what a damage left of a job's text
    // (its brace taken for the list's end): kept aside with the other broken texts.
    if (!whole && text.find('"', scan.at) != std::string_view::npos) setAside(scan.at, text.size(), broken.reason);
    made.unfinished = !whole && !(closedBefore && scan.ended());
    made.untidy |= made.unfinished;
    const auto claiming = ClaimedCopies::sharedWithOtherItems(made.jobs);
    for (const std::size_t i : claiming) setAside(made.places[i].offset, made.places[i].offset + made.places[i].length, ClaimedCopies::reason);
    made.jobs.take(claiming);
    for (auto i = claiming.rbegin(); i != claiming.rend(); ++i) made.places.erase(made.places.begin() + std::ptrdiff_t(*i));
    return made;
}

// Commands name jobs by id, so two jobs with one id cannot be told apart: the first one stays.
// The places of the jobs' texts (when known) go with them.
size_t removeRepeatedIds(OrderedJobs& jobs, std::vector<QueueStore::StoredText>& places) {
    std::set<std::string> seen;
    std::vector<std::size_t> repeated;
    for (std::size_t i = 0; i < jobs.size(); ++i)
        if (!seen.insert(jobs[i].id).second) repeated.push_back(i);
    if (repeated.empty()) return 0;
    jobs.take(repeated);
    if (!places.empty()) {
        std::size_t kept = 0;
        for (std::size_t i = 0, next = 0; i < places.size(); ++i) {
            if (next < repeated.size() && repeated[next] == i) ++next;
            else places[kept++] = places[i];
        }
        places.resize(kept);
    }
    return repeated.size();
}

std::string compactDate(TimePoint date) {
    std::string text = iso8601(date); // 2026-12-12T09:30:00Z
    std::erase(text, ':');
    return text;
}

std::string unreadableSuffix() { return ".unreadable-" + compactDate(Clock::now()); }

// Writes the jobs that do not read into a queue document of their own beside the file, before any
// save can drop them, and logs each. A text that is not whole JSON goes in as it was, to be mended
// by hand. The sentence for the user, and whether saving must wait
// because they could not be kept.
std::pair<std::string, bool> keepJobsAside(const fs::path& path, const std::vector<UnreadableJob>& unreadable) {
    std::string document = "{\"version\":" + std::to_string(currentVersion) + ",\"jobs\":[";
    for (size_t i = 0; i < unreadable.size(); ++i) document += (i > 0 ? "," : "") + unreadable[i].text;
    document += "]}";
    const std::string count = unreadable.size() == 1 ? "1 job" : std::to_string(unreadable.size()) + " jobs";
    const std::string what = "The queue file " + quotedName(path) + " held " + count + " that could not be read (" +
                             unreadable.front().reason + ")";
    try {
        const fs::path aside = AtomicFile::writeAside(path, unreadableSuffix(), document);
        for (const auto& job : unreadable)
            std::clog << "A job in the queue file " << quotedName(path) << " could not be read (" << job.reason
                      << "); it was left out of the queue and kept in " << quotedName(aside) << ".\n";
        return {what + "; " + (unreadable.size() == 1 ? "it was" : "they were") +
                    " left out of the queue and kept as " + quotedName(aside) +
                    ". The other jobs were loaded; remove that file once you no longer need it.",
                false};
    } catch (const std::exception& e) {
        return {what + " and could not be kept aside: " + e.what() +
                    " The queue is not saved, so nothing replaces the file: move it away and open Pressbloom again.",
                true};
    }
}

} // namespace

QueueStore::Loaded QueueStore::load(Unreadable unreadable) const {
    std::error_code ec;
    if (!fs::exists(path, ec) && !ec) return {}; // nothing stored yet
    // A file that exists but cannot be read (a folder, a pipe, a device) is kept aside like a damaged
    // one: the next save must not replace jobs we never saw.
    std::variant<Decoded, DecodeFailure> decoded;
    StoredFile stored;
    try {
        stored.descriptor = RegularFile::open(path);
        if (!stored.descriptor.valid()) throw FileError("The queue file cannot be opened.", path, errno);
        LoadedText text(stored.descriptor, path, maxFileBytes);
        decoded = decode(text);
    } catch (const FileError& e) {
        decoded = DecodeFailure{e.error() == EINVAL   ? "it is not a regular file"
                                : e.error() == EFBIG  ? "it is far larger than a queue file ever is"
                                : e.error() == ENOMEM ? "there is not enough memory to read it"
                                                      : "it cannot be opened: " + std::string(std::strerror(e.error()))};
    } catch (const std::bad_alloc&) {
        decoded = DecodeFailure{"there is not enough memory to read it"};
    }
    if (auto* read = std::get_if<Decoded>(&decoded)) {
        auto& jobs = read->jobs;
        stored.texts = std::move(read->places);
        for (std::size_t i = 0; i < jobs.size(); ++i)
            if (migrate(jobs[i]) && !stored.texts.empty()) stored.texts[i].length = 0; // its text is no longer its own
        Loaded loaded;
        std::vector<std::string> problems;
        if (!read->unreadable.empty() && unreadable == Unreadable::moveAside) {
            auto [problem, mustNotSave] = keepJobsAside(path, read->unreadable);
            problems.push_back(std::move(problem));
            loaded.mustNotSave = mustNotSave;
        }
        if (read->unfinished && unreadable == Unreadable::moveAside)
            problems.push_back("The queue file " + quotedName(path) +
                               " ends before its list of jobs does (it was cut short or damaged at its end), so jobs "
                               "stored after that place may be missing; the jobs before it were loaded.");
        if (size_t repeated = removeRepeatedIds(jobs, stored.texts))
            problems.push_back(
                "The queue file " + quotedName(path) + " held " + std::to_string(repeated) +
                (repeated == 1 ? " job whose id an earlier job already had" : " jobs whose ids earlier jobs already had") +
                "; only the first job of each id was loaded, and the next change of the queue saves it without the others.");
        if (!problems.empty()) loaded.problem = joined(problems, " ");
        // Once kept aside, the jobs that do not read leave the file too, so the next start does not
        // keep them a second time; a file that ended too early is written whole, so the next start
        // does not say so again, and one whose list's punctuation was damaged is written as a list
        // whose texts a save may copy. The texts of the others are copied as they stand. A failure
        // here leaves it all for the queue's next save.
        if (unreadable == Unreadable::moveAside)
            for (const std::size_t i : read->loose)
                if (i < stored.texts.size()) stored.texts[i].length = 0; // written anew, not copied
        if ((!read->unreadable.empty() || read->untidy) && unreadable == Unreadable::moveAside && !loaded.mustNotSave) {
            try {
                std::vector<std::string> changed; // the texts of the jobs that changed as they loaded
                changed.reserve(jobs.size());
                std::vector<JobText> texts;
                texts.reserve(jobs.size());
                for (std::size_t i = 0; i < jobs.size(); ++i) {
                    if (stored.texts[i].length > 0) texts.emplace_back(stored.texts[i]);
                    else texts.emplace_back(&changed.emplace_back(jobText(jobs[i])));
                }
                stored = save(texts, stored.descriptor);
            } catch (const std::exception& e) {
                std::clog << e.what() << "\n";
            }
        }
        loaded.jobs = std::move(jobs);
        if (!stored.texts.empty()) loaded.stored = std::move(stored);
        return loaded;
    }
    const std::string& reason = std::get<DecodeFailure>(decoded).reason;
    if (unreadable == Unreadable::leave) return {};
    try {
        fs::path aside = AtomicFile::keepAside(path, unreadableSuffix());
        return {{}, "The queue file " + quotedName(path) + " could not be read (" + reason +
                        "), so the queue starts empty. The file was kept as " + quotedName(aside) +
                        "; remove it once you no longer need it."};
    } catch (const std::exception& e) {
        return {{}, "The queue file " + quotedName(path) + " could not be read (" + reason +
                        ") and could not be kept aside: " + e.what() +
                        " The queue is not saved, so nothing replaces the file: move it away and open Pressbloom again.",
                true};
    }
}

void QueueStore::save(JobsView jobs) const {
    std::vector<std::string> texts;
    texts.reserve(jobs.size());
    for (const auto& job : jobs) texts.push_back(jobText(job));
    std::vector<const std::string*> pointers;
    pointers.reserve(texts.size());
    for (const auto& text : texts) pointers.push_back(&text);
    save(pointers);
}

std::string QueueStore::jobText(const EncodeJob& job) { return dumpJson(Json(job)); }

void QueueStore::save(const std::vector<const std::string*>& jobTexts) const {
    save(std::vector<JobText>(jobTexts.begin(), jobTexts.end()), UniqueFd());
}

namespace {

// Writes a document through a buffer, so a hundred thousand job texts are not as many system calls.
class DocumentWriter {
public:
    DocumentWriter(int fd, const fs::path& path) : fd_(fd), path_(path) { buffer_.reserve(capacity); }

    std::uint64_t offset() const { return written_ + buffer_.size(); }
    void put(std::string_view text) {
        if (buffer_.size() + text.size() > capacity) flush();
        if (text.size() < capacity) return void(buffer_.append(text));
        if (const int error = FileWrites::writeAll(fd_, text.data(), text.size())) throwFileError("write", path_, error);
        written_ += text.size();
    }
    // Copies `length` bytes at `offset` of `from`, which must be one or more whole job texts.
    void copy(const UniqueFd& from, std::uint64_t offset, std::uint64_t length) {
        const auto gone = [&] {
            throw QueueStore::TextsGone("the queue file as last written could not be read back for the jobs that "
                                        "did not change.");
        };
        bool first = true;
        while (length > 0) {
            if (buffer_.size() == capacity) flush();
            const std::size_t at = buffer_.size();
            const std::size_t room = std::min<std::uint64_t>(capacity - at, length);
            buffer_.resize(at + room);
            const ssize_t n = ::pread(from.get(), buffer_.data() + at, room, off_t(offset));
            buffer_.resize(at + std::size_t(std::max<ssize_t>(n, 0)));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) gone();
            // A file changed in place (never by us) is not copied: its bytes need not be a job at all.
            if (std::exchange(first, false) && buffer_[at] != '{') gone();
            offset += std::uint64_t(n);
            length -= std::uint64_t(n);
        }
        if (buffer_.empty() || buffer_.back() != '}') gone();
    }
    void finish() { flush(); }

private:
    static constexpr std::size_t capacity = std::size_t(1) << 20;
    void flush() {
        if (const int error = FileWrites::writeAll(fd_, buffer_.data(), buffer_.size())) throwFileError("write", path_, error);
        written_ += buffer_.size();
        buffer_.clear();
    }

    int fd_;
    const fs::path& path_;
    std::string buffer_;
    std::uint64_t written_ = 0;
};

} // namespace

QueueStore::StoredFile QueueStore::save(const std::vector<JobText>& jobTexts, const UniqueFd& from) const {
    try {
        if (path.has_parent_path()) {
            std::error_code ec;
            fs::create_directories(path.parent_path(), ec);
            if (ec) throwFileError("create the folder of", path, ec.value());
        }
        // The document is written a piece at a time: whole in memory it would take the size of the
        // file again. The bytes are those of dumping the whole document.
        StoredFile written;
        written.texts.reserve(jobTexts.size());
        written.descriptor = AtomicFile::writeThrough(path, [&](int fd) {
            DocumentWriter out(fd, path);
            out.put("{\"version\":" + std::to_string(currentVersion) + ",\"jobs\":[");
            for (std::size_t i = 0; i < jobTexts.size();) {
                if (i > 0) out.put(",");
                if (const auto* text = std::get_if<const std::string*>(&jobTexts[i])) {
                    written.texts.push_back({out.offset(), std::uint32_t((*text)->size())});
                    out.put(**text);
                    ++i;
                    continue;
                }
                // Texts that stand one after the other in `from` (one comma apart) are copied as one
                // piece with their commas: a list saved again without moves is a few large copies.
                const auto first = std::get<StoredText>(jobTexts[i]);
                const std::uint64_t start = out.offset();
                std::uint64_t end = first.offset + first.length;
                written.texts.push_back({start, first.length});
                for (++i; i < jobTexts.size(); ++i) {
                    const auto* next = std::get_if<StoredText>(&jobTexts[i]);
                    if (!next || next->offset != end + 1) break;
                    written.texts.push_back({start + (next->offset - first.offset), next->length});
                    end = next->offset + next->length;
                }
                out.copy(from, first.offset, end - first.offset);
            }
            out.put("]}");
            out.finish();
        });
        return written;
    } catch (const TextsGone& e) {
        throw TextsGone("Could not save the queue: " + std::string(e.what()) +
                        " The queue is kept in memory and saved again in full.");
    } catch (const std::exception& e) {
        throw Error("Could not save the queue: " + std::string(e.what()) +
                    " The queue is kept in memory and saved again with its next change.");
    }
}

bool QueueStore::recover(OrderedJobs& jobs, StoredFile* stored) {
    bool any = false;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (jobs[i].run.status != JobStatus::running) continue;
        jobs[i].recoverInterrupted();
        if (stored && i < stored->texts.size()) stored->texts[i].length = 0;
        any = true;
    }
    return any;
}

} // namespace shrinkwell
