#include "runtime/MadePaths.h"

#include "runtime/AtomicFile.h"
#include "runtime/Base64.h"
#include "runtime/BeneathFolder.h"
#include "runtime/FileWrites.h"
#include "runtime/Json.h"
#include "runtime/RegularFile.h"
#include "runtime/TemporaryFiles.h"
#include "runtime/UniqueFd.h"
#include "runtime/Utf8.h"
#include "runtime/Uuid.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace shrinkwell {

struct MadePaths::Entry {
    fs::path path;
    Kind kind = Kind::file;
    std::int64_t noted = 0; // nanoseconds since the epoch, taken before the item was made
    std::string run;
    bool operator==(const Entry&) const = default;
};

namespace {

// Every record of this process is written and rewritten under this one lock, so a sweep's rewrite
// never loses a note another thread appends meanwhile. Another process never shares a record: the
// queue's lock keeps a second process from sweeping, and its notes go to its own storage.
std::mutex& recordLock() {
    static std::mutex lock;
    return lock;
}

std::mutex& currentLock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<const MadePaths>& currentRecord() {
    static std::shared_ptr<const MadePaths> record;
    return record;
}

// A clock that lags a little (file systems stamp with a coarse clock, a network share with its
// own) must not make our own item look older than its note; a user's file made a moment before a
// note would also need the note's fresh random name, which it cannot have.
constexpr std::int64_t stampSlack = 2'000'000'000;
// Every maker notes an item right before it makes it (and notes it again before it puts a new file
// at that name), so an item born long after its note is not the one noted: a record restored from
// a backup, or damaged, then names nothing a user made since.
constexpr std::int64_t madeWithin = 60'000'000'000;

std::int64_t nanoseconds(std::int64_t seconds, std::int64_t nanos) { return seconds * 1'000'000'000 + nanos; }

// "/a/b/" and "/a/./b" are "/a/b"; a relative path is nobody's folder and comes back empty.
fs::path normalFolder(const fs::path& folder) {
    fs::path normal = folder.lexically_normal();
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    return normal.is_absolute() ? normal : fs::path();
}

// Strictly below: a folder itself is never one of its items.
bool liesBelow(const fs::path& path, const std::vector<fs::path>& folders) {
    const std::string& p = path.native();
    return std::any_of(folders.begin(), folders.end(), [&](const fs::path& given) {
        const std::string f = normalFolder(given).native();
        return !f.empty() && p.size() > f.size() + 1 && p.compare(0, f.size(), f) == 0 && (f == "/" || p[f.size()] == '/');
    });
}

// The deepest of `folders` that `path` lies below, so that reaching it crosses no folder of ours
// that may be a disk of its own; empty when none.
fs::path folderOf(const fs::path& path, const std::vector<fs::path>& folders) {
    fs::path deepest;
    for (const auto& folder : folders)
        if (liesBelow(path, {folder}) && normalFolder(folder).native().size() > deepest.native().size())
            deepest = normalFolder(folder);
    return deepest;
}

bool isExtension(std::string_view text) {
    return !text.empty() && text.size() <= 8 &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// Run keys are written in upper-case hexadecimal digits.
bool isKeyHex(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

// "<prefix>-<UUID>", with one extension after it when `extension` allows.
bool endsWithRunKey(std::string_view name, bool extension) {
    const auto dot = name.rfind('.');
    if (extension && dot != std::string_view::npos && dot > uuidTextLength && isExtension(name.substr(dot + 1)))
        name = name.substr(0, dot);
    return name.size() > uuidTextLength + 1 && name[name.size() - uuidTextLength - 1] == '-' &&
           isUuid(name.substr(name.size() - uuidTextLength));
}

// "<stem>.<8 hex digits>.partial.<extension>": a copy being written beside its final name.
bool isPartialName(std::string_view name) {
    constexpr std::string_view partial = ".partial.";
    const auto at = name.rfind(partial);
    return at != std::string_view::npos && at > 9 && name[at - 9] == '.' && isKeyHex(name.substr(at - 8, 8)) &&
           isExtension(name.substr(at + partial.size()));
}

// What ExifTool adds to the name of a file it rewrites for the new file it writes beside it.
constexpr std::string_view rewriteSuffix = "_exiftool_tmp";

bool isMadeFileName(std::string_view name) { return endsWithRunKey(name, true) || isPartialName(name); }

// The names the program gives the items it notes: a run key ending the name or followed by one
// extension ("export-<UUID>", ".Shrinkwell-<UUID>.tmp", "Preview-<UUID>.mov", ".<stem>-<UUID>.heic"),
// a partial copy's name, the temporary a tool rewriting a file of one of those names writes beside
// it, and a preview's "preview-<8 hex digits>" folder. A name proves nothing on its own, but one the
// program never gives proves the item is not its own.
bool isMadeName(std::string_view name, MadePaths::Kind kind) {
    if (kind == MadePaths::Kind::file)
        return isMadeFileName(name) ||
               (name.ends_with(rewriteSuffix) && isMadeFileName(name.substr(0, name.size() - rewriteSuffix.size())));
    constexpr std::string_view preview = "preview-";
    return endsWithRunKey(name, false) ||
           (name.size() == preview.size() + 8 && name.starts_with(preview) && isKeyHex(name.substr(preview.size())));
}

std::string lineFor(const fs::path& path, MadePaths::Kind kind, std::int64_t noted, const std::string& run) {
    Json line{{"run", run}, {"kind", kind == MadePaths::Kind::folder ? "folder" : "file"}, {"noted", noted}};
    // A path that is not UTF-8 keeps its bytes.
    if (isValidUtf8(path.native())) line["path"] = path.native();
    else line["pathBytes"] = base64Encode(std::vector<std::uint8_t>(path.native().begin(), path.native().end()));
    return dumpJson(line) + "\n";
}

std::optional<std::string> textAt(const Json& line, const char* key) {
    const auto it = line.find(key);
    if (it == line.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// A line the program did not write, or that a kill cut short, names nothing.
std::optional<MadePaths::Entry> parseLine(std::string_view text) {
    const auto line = parseJson(text);
    if (!line || !line->is_object()) return std::nullopt;
    MadePaths::Entry entry;
    const auto run = textAt(*line, "run"), kind = textAt(*line, "kind");
    const auto noted = line->find("noted");
    if (!run || !kind || (*kind != "file" && *kind != "folder") || noted == line->end() || !noted->is_number_integer())
        return std::nullopt;
    if (auto path = textAt(*line, "path")) {
        entry.path = *path;
    } else if (auto bytes = textAt(*line, "pathBytes")) {
        if (auto decoded = base64Decode(*bytes)) entry.path = std::string(decoded->begin(), decoded->end());
    }
    // The program notes normal paths only: one that climbs is no note of ours.
    if (std::any_of(entry.path.begin(), entry.path.end(), [](const fs::path& part) { return part == ".."; }))
        return std::nullopt;
    entry.path = entry.path.lexically_normal();
    if (!entry.path.is_absolute() || !entry.path.has_filename()) return std::nullopt;
    entry.kind = *kind == "folder" ? MadePaths::Kind::folder : MadePaths::Kind::file;
    entry.noted = noted->get<std::int64_t>();
    entry.run = *run;
    return entry;
}

bool hasBirth(const struct statx& info) { return info.stx_mask & STATX_BTIME; }

// When the item was born where the file system keeps that, else the last change, which no one can
// set back and which any change after the making only moves later.
std::int64_t madeAt(const struct statx& info) {
    const auto& stamp = hasBirth(info) ? info.stx_btime : info.stx_ctime;
    return nanoseconds(stamp.tv_sec, stamp.tv_nsec);
}

// Whether the item found is still what was made: the same kind, no link, made soon after its note,
// and for a folder nothing in it older than the folder or its note: the program fills the folders
// it makes with files it writes there, while a folder of the user's may hold anything moved in.
bool isWhatWasMade(const MadePaths::Entry& entry, const BeneathFolder::Item& item) {
    if (entry.kind == MadePaths::Kind::folder ? !item.isFolder() : !item.isFile()) return false;
    const std::int64_t made = madeAt(item.info);
    if (made + stampSlack < entry.noted || (hasBirth(item.info) && made > entry.noted + madeWithin)) return false;
    return entry.kind == MadePaths::Kind::file || BeneathFolder::holdsOnly(item, [&](const struct statx& inner) {
               const std::int64_t innerMade = madeAt(inner);
               return innerMade + stampSlack >= entry.noted &&
                      !(hasBirth(inner) && hasBirth(item.info) && innerMade < made);
           });
}

// The folder of `sweep` in which the program makes items of the entry's name and kind where the
// entry lies; empty when there is none.
fs::path placeOf(const MadePaths::Sweep& sweep, const MadePaths::Entry& entry) {
    const std::string name = entry.path.filename().native();
    const fs::path parent = entry.path.parent_path();
    const auto holds = [&](const std::vector<fs::path>& folders) {
        return std::any_of(folders.begin(), folders.end(), [&](const fs::path& f) { return normalFolder(f) == parent; });
    };
    if (holds(sweep.folders) && isMadeName(name, entry.kind)) return parent;
    if (entry.kind != MadePaths::Kind::file || !TemporaryFiles::isTemporaryName(name)) return {};
    return holds(sweep.temporaryFolders) ? parent : folderOf(entry.path, sweep.archiveFolders);
}

} // namespace

MadePaths::MadePaths(fs::path file, std::vector<fs::path> folders, std::string run)
    : file_(std::move(file)), folders_(std::move(folders)), run_(std::move(run)) {}

const std::string& MadePaths::thisRun() {
    static const std::string run = makeUuid();
    return run;
}

void MadePaths::note(const fs::path& path, Kind kind) const {
    note(path, kind, std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
}

void MadePaths::note(const fs::path& path, Kind kind, std::int64_t noted) const {
    std::error_code unresolved; // no working folder: a relative path lies below no folder
    const fs::path normal = fs::absolute(path, unresolved).lexically_normal();
    // The record's own folder is private even when it lies below the folders (an output root at the
    // home folder holds the storage folder): its state files need no note.
    if (!liesBelow(normal, folders_) || liesBelow(normal, {file_.parent_path()})) return;
    const std::string line = lineFor(normal, kind, noted, run_);
    const std::lock_guard lock(recordLock());
    std::error_code ignored;
    fs::create_directories(file_.parent_path(), ignored);
    const UniqueFd fd(::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    int error = fd.valid() ? FileWrites::writeAll(fd.get(), line.data(), line.size()) : errno;
    if (!error && ::fsync(fd.get()) != 0) error = errno;
    if (error)
        throw FileError("Could not note the work item " + quotedName(normal) + " in " + quotedPath(file_) +
                            ", so it was not made" + fileErrorReason(error),
                        file_, error);
}

std::vector<MadePaths::Entry> MadePaths::read() const {
    std::string text;
    try {
        text = RegularFile::read(file_);
    } catch (const Error&) {
        return {}; // none yet, or not a record we can take in: nothing is removed
    }
    std::vector<Entry> entries;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (auto entry = parseLine(std::string_view(text).substr(at, end - at))) entries.push_back(std::move(*entry));
        at = end + 1;
    }
    return entries;
}

int MadePaths::sweep(const Sweep& sweep) const {
    std::vector<Entry> entries;
    {
        const std::lock_guard lock(recordLock());
        entries = read();
    }
    std::vector<fs::path> swept = sweep.folders;
    for (const auto* more : {&sweep.temporaryFolders, &sweep.archiveFolders}) swept.insert(swept.end(), more->begin(), more->end());
    std::vector<fs::path> ours = swept;
    ours.insert(ours.end(), folders_.begin(), folders_.end());
    ours.push_back(file_.parent_path());
    const auto holdsOurs = [&](const fs::path& path) {
        return std::any_of(ours.begin(), ours.end(), [&](const fs::path& f) {
            return normalFolder(f) == path || liesBelow(normalFolder(f), {path});
        });
    };
    int removed = 0;
    std::vector<Entry> dropped;
    for (const auto& entry : entries) {
        if (sweep.stop.stop_requested()) break;
        if ((sweep.only ? !sweep.only(entry.path) : entry.run == run_) || !liesBelow(entry.path, swept)) continue;
        // A name the program never gives its items where the item lies, a folder of its own or one
        // that holds any, and anything in the record's own folder are no item of a run.
        const fs::path folder = placeOf(sweep, entry);
        const bool refused = folder.empty() || holdsOurs(entry.path) || liesBelow(entry.path, {file_.parent_path()});
        BeneathFolder::Item item;
        const auto reach = refused ? BeneathFolder::Reach::refused : BeneathFolder(folder).find(entry.path, item);
        if (reach == BeneathFolder::Reach::unsure) continue; // doubt keeps the note
        if (reach == BeneathFolder::Reach::found && isWhatWasMade(entry, item)) {
            if (sweep.keeps && sweep.keeps(entry.path)) continue;
            if (!TemporaryFiles::removeIfLeftover(item, sweep.minimumAge)) continue;
            ++removed;
        }
        dropped.push_back(entry);
    }
    if (!dropped.empty()) dropNotes(dropped);
    return removed;
}

void MadePaths::dropNotes(const std::vector<Entry>& dropped) const {
    const std::lock_guard lock(recordLock());
    std::string kept;
    for (const auto& entry : read())
        if (std::find(dropped.begin(), dropped.end(), entry) == dropped.end())
            kept += lineFor(entry.path, entry.kind, entry.noted, entry.run);
    // Written beside and renamed over, so a kill midway leaves the whole record.
    const fs::path next = file_.native() + ".next";
    UniqueFd fd(::open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid() || FileWrites::writeAll(fd.get(), kept.data(), kept.size()) != 0 || ::fsync(fd.get()) != 0 ||
        ::rename(next.c_str(), file_.c_str()) != 0)
        ::unlink(next.c_str()); // the notes stay; the next sweep drops them
}

std::shared_ptr<const MadePaths> MadePaths::current() {
    const std::lock_guard lock(currentLock());
    return currentRecord();
}

void MadePaths::noteMade(const fs::path& path, Kind kind) {
    if (const auto record = current()) record->note(path, kind);
}

fs::path MadePaths::rewriteTemporary(const fs::path& file) { return file.native() + std::string(rewriteSuffix); }

void MadePaths::noteRemade(const fs::path& path, const fs::path& renamed) {
    const auto record = current();
    if (!record || !isMadeName(path.filename().native(), Kind::file)) return;
    // Noted now for a file made from here on: a tool's new file, or a copy where a move crosses disks.
    record->note(path, Kind::file);
    // A file keeps its birth through a rename, so the renamed one is noted as of its birth too.
    // Without a birth time the sweep judges by the change time, which the rename sets after the note.
    struct statx info{};
    if (!renamed.empty() && ::statx(AT_FDCWD, renamed.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &info) == 0 &&
        (info.stx_mask & STATX_BTIME))
        record->note(path, Kind::file, nanoseconds(info.stx_btime.tv_sec, info.stx_btime.tv_nsec));
}

MadePaths::Use::Use(std::shared_ptr<const MadePaths> record) {
    const std::lock_guard lock(currentLock());
    previous_ = std::exchange(currentRecord(), std::move(record));
}

MadePaths::Use::~Use() {
    const std::lock_guard lock(currentLock());
    currentRecord() = std::move(previous_);
}

} // namespace shrinkwell
