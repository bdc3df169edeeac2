#include "platform/photos/PhotoLibrary.h"

#include "platform/photos/FileFacts.h"
#include "platform/photos/LibraryError.h"
#include "platform/photos/LibrarySchema.h"
#include "platform/photos/SqliteDatabase.h"
#include "platform/photos/WriteLock.h"
#include "platform/image/Thumbnail.h"
#include "runtime/AtomicFile.h"
#include "runtime/Error.h"
#include "runtime/HomeFolder.h"
#include "runtime/TemporaryFiles.h"
#include "runtime/UniqueFd.h"
#include "runtime/Uuid.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <set>
#include <unordered_map>
#include <variant>
#include <unistd.h>

namespace fs = std::filesystem;

namespace shrinkwell::photos {

namespace {

constexpr int objectAsset = 1;
constexpr int objectCollection = 2;
constexpr int actionInsert = 1;
constexpr int actionUpdate = 2;
constexpr int actionDelete = 3;
constexpr std::size_t chunkSize = 500;
constexpr auto changeLogAge = std::chrono::days(182);

double seconds(TimePoint date) { return std::chrono::duration<double>(date.time_since_epoch()).count(); }
std::optional<double> seconds(const std::optional<TimePoint>& date) {
    if (!date) return std::nullopt;
    return seconds(*date);
}
// A date the clock cannot hold (written by another program) reads as absent; its row keeps it.
std::optional<TimePoint> optionalDate(const Statement& s, int column) {
    if (s.isNull(column)) return std::nullopt;
    return dateFromFractionalUnixSeconds(s.real(column));
}

std::string collectionUuidOf(const std::string& identifier) {
    if (identifier.size() < 36) return {};
    std::string uuid = identifier.substr(0, 36);
    return isUuid(uuid) ? uuid : std::string();
}

std::string placeholders(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += i ? ",?" : "?";
    return text;
}

// Maps a failure inside a change to the sentence a user reads; nothing of the change was kept.
[[noreturn]] void rethrowAsLibraryError(const fs::path& folder) {
    try {
        throw;
    } catch (const LibraryError&) {
        throw;
    } catch (const CancelledError&) {
        throw;
    } catch (const SqliteError& e) {
        if (e.code() == SQLITE_FULL) throw LibraryError::diskFull(folder);
        if (e.code() == SQLITE_BUSY || e.code() == SQLITE_LOCKED) throw LibraryError::locked(folder);
        if (e.code() == SQLITE_CORRUPT || e.code() == SQLITE_NOTADB) throw LibraryError::damaged(folder, e.what());
        throw LibraryError(LibraryError::Kind::changeFailed,
                           "Could not change the photo library: " + std::string(e.what()) + ". Nothing was changed; try again.");
    } catch (const fs::filesystem_error& e) {
        if (e.code().value() == ENOSPC || e.code().value() == EDQUOT) throw LibraryError::diskFull(folder);
        throw LibraryError(LibraryError::Kind::changeFailed, "Could not change the photo library: " + e.code().message() + " (“" +
                                                                 e.path1().string() + "”). Nothing was changed; try again.");
    } catch (const std::exception& e) {
        throw LibraryError(LibraryError::Kind::changeFailed,
                           "Could not change the photo library: " + std::string(e.what()) + " Nothing was changed; try again.");
    }
}

// A copy written into a locked temporary beside its target, synced and keeping the original's dates
// (which imports and exports read), then renamed into place: a file named by a committed row is
// whole on disk, and a crash leaves only a temporary that the next opening removes.
class SyncedCopy {
public:
    SyncedCopy(const fs::path& from, fs::path to, const std::function<void(double)>& progress = {},
               std::stop_token stop = {})
        : to_(std::move(to)), temporary_(TemporaryFiles::beside(to_)) {
        UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
        if (!in.valid()) throw fs::filesystem_error("open", from, std::error_code(errno, std::generic_category()));
        out_ = TemporaryFiles::create(temporary_, 0644);
        if (!out_.valid()) throw fs::filesystem_error("create", to_, std::error_code(errno, std::generic_category()));
        int error = 0;
        try {
            error = copy(in.get(), progress, stop);
        } catch (...) {
            discard(); // a constructor that throws runs no destructor
            throw;
        }
        if (error) {
            discard();
            if (error == ECANCELED) throw CancelledError();
            throw fs::filesystem_error("write", to_, std::error_code(error, std::generic_category()));
        }
    }
    ~SyncedCopy() { discard(); }
    SyncedCopy(const SyncedCopy&) = delete;
    SyncedCopy& operator=(const SyncedCopy&) = delete;

    void place() {
        fs::rename(temporary_, to_);
        out_.reset();
    }

private:
    // 0, or the errno that stopped the copy.
    int copy(int in, const std::function<void(double)>& progress, std::stop_token stop) {
        struct stat info{};
        if (::fstat(in, &info) != 0) return errno;
        if (!S_ISREG(info.st_mode)) return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        const auto total = double(std::max<off_t>(info.st_size, 1));
        std::vector<char> buffer(1 << 20);
        std::uintmax_t done = 0;
        while (true) {
            if (stop.stop_requested()) return ECANCELED;
            ssize_t got = ::read(in, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return errno;
            if (got == 0) break;
            for (ssize_t written = 0; written < got;) {
                ssize_t n = ::write(out_.get(), buffer.data() + written, std::size_t(got - written));
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) return errno;
                written += n;
            }
            done += std::uintmax_t(got);
            if (progress) progress(std::min(1.0, double(done) / total));
        }
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        ::futimens(out_.get(), times);
        return ::fsync(out_.get()) == 0 ? 0 : errno;
    }
    void discard() noexcept {
        if (!out_.valid()) return;
        out_.reset();
        std::error_code ignored;
        fs::remove(temporary_, ignored);
    }

    fs::path to_;
    fs::path temporary_;
    UniqueFd out_; // open and locked while the temporary exists
};

void copySynced(const fs::path& from, const fs::path& to) { SyncedCopy(from, to).place(); }

void syncFolder(const fs::path& folder) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) ::fsync(fd.get());
}

std::string extensionFor(const NewResource& resource, const std::string& name, const std::string& typeIdentifier) {
    std::string extension = fs::path(name).extension().string();
    if (!extension.empty()) return extension.substr(1);
    extension = extensionForTypeIdentifier(typeIdentifier);
    if (!extension.empty()) return extension;
    return resource.file.extension().empty() ? "dat" : resource.file.extension().string().substr(1);
}

Asset readAsset(const Statement& s) {
    Asset a;
    a.localIdentifier = localIdentifier(s.text(0));
    a.mediaType = AssetMediaType(s.integer(1));
    a.mediaSubtypes = std::uint64_t(s.integer(2));
    a.pixelWidth = s.integer(3);
    a.pixelHeight = s.integer(4);
    a.duration = s.real(5);
    a.creationDate = optionalDate(s, 6);
    a.modificationDate = optionalDate(s, 7);
    a.timeZoneOffset = s.optionalInteger(8);
    if (!s.isNull(9) && !s.isNull(10)) a.location = Location{s.real(9), s.real(10)};
    a.isFavorite = s.integer(11) != 0;
    a.isHidden = s.integer(12) != 0;
    a.trashedDate = optionalDate(s, 13);
    a.rating = s.integer(14);
    a.title = s.text(15);
    a.caption = s.text(16);
    a.uniformTypeIdentifier = s.text(17);
    a.playbackStyle = int(s.integer(18));
    a.hasAdjustments = s.integer(19) != 0;
    a.liveVisibilityState = s.integer(20);
    a.hdrGain = s.optionalReal(21);
    a.frameRate = s.optionalReal(22);
    a.contentIdentifier = s.text(23);
    a.addedDate = optionalDate(s, 24);
    return a;
}

constexpr const char* assetColumns =
    "a.uuid, a.media_type, a.subtypes, a.width, a.height, a.duration, a.created, a.modified, a.tz_offset, "
    "a.latitude, a.longitude, a.favorite, a.hidden, a.trashed, a.rating, a.title, a.caption, a.type_identifier, "
    "a.playback_style, a.has_adjustments, a.live_state, a.hdr_gain, a.frame_rate, a.content_identifier, a.added, a.pk";

// The subtypes and playback style that follow from a Live visibility state.
std::pair<std::uint64_t, int> liveAdjusted(std::uint64_t subtypes, int playback, std::int64_t state, bool hasPairedVideo) {
    if (!hasPairedVideo) return {subtypes, playback};
    if (state != 0) return {subtypes & ~Subtype::live, playback == PlaybackStyle::livePhoto ? PlaybackStyle::image : playback};
    return {subtypes | Subtype::live, PlaybackStyle::livePhoto};
}

// One snapshot for the statements of a read, and one lock round instead of one per statement.
class ReadTransaction {
public:
    explicit ReadTransaction(SqliteDatabase& db) : db_(db), owns_(sqlite3_get_autocommit(db.handle()) != 0) {
        if (owns_) db_.execute("BEGIN");
    }
    ~ReadTransaction() {
        if (owns_ && !sqlite3_get_autocommit(db_.handle())) sqlite3_exec(db_.handle(), "COMMIT", nullptr, nullptr, nullptr);
    }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    SqliteDatabase& db_;
    bool owns_;
};

// Past this many identifiers one pass over every resource beats a lookup per identifier.
constexpr std::size_t bulkResourceThreshold = 256;

} // namespace

// ---- opening ---------------------------------------------------------------------------------

fs::path PhotoLibrary::defaultFolder() { return dataFolder() / "Shrinkwell" / "Library"; }

namespace {
// Empty, or holding only what a creation cut short leaves: the unfinished database and empty folders.
bool isFreeForALibrary(const fs::path& folder) {
    std::error_code ec;
    if (!fs::exists(folder, ec)) return true;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const bool unfinished = name.rfind("library.db.new", 0) == 0 || name == "library.lock" ||
                                ((name == "files" || name == "remote") && fs::is_empty(it->path(), ec));
        if (!unfinished) return false;
    }
    return !ec;
}
} // namespace

std::shared_ptr<PhotoLibrary> PhotoLibrary::create(const fs::path& folder) {
    std::error_code ec;
    if (fs::exists(folder / LibrarySchema::databaseName, ec)) return open(folder);
    if (!isFreeForALibrary(folder)) throw LibraryError::foreign(folder);
    try {
        fs::create_directories(folder);
        LibrarySchema::createDatabase(folder);
    } catch (...) {
        rethrowAsLibraryError(folder);
    }
    return open(folder);
}

std::shared_ptr<PhotoLibrary> PhotoLibrary::open(const fs::path& folder, Seconds leftoverAge) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) throw LibraryError::missing(folder);
    const fs::path file = folder / LibrarySchema::databaseName;
    if (!fs::exists(file, ec)) {
        if (fs::is_empty(folder, ec)) throw LibraryError::missing(folder);
        throw LibraryError::foreign(folder);
    }
    std::unique_ptr<SqliteDatabase> db;
    try {
        db = std::make_unique<SqliteDatabase>(file, SqliteDatabase::Mode::readWrite);
        LibrarySchema::check(*db, folder);
    } catch (const LibraryError&) {
        throw;
    } catch (const SqliteError& e) {
        if (e.code() == SQLITE_NOTADB) throw LibraryError::foreign(folder);
        if (e.code() == SQLITE_BUSY || e.code() == SQLITE_LOCKED) throw LibraryError::locked(folder);
        throw LibraryError::damaged(folder, e.what());
    }
    std::shared_ptr<PhotoLibrary> library(new PhotoLibrary(folder, std::move(db)));
    // A writer killed half-way left files without rows; clear them now unless someone is writing.
    if (auto lock = WriteLock::tryTake(folder)) library->recoverUnfinishedWrites();
    // Live copies lock their temporaries, so only those of a crashed writer go.
    TemporaryFiles::removeLeftovers(folder, {.depth = TemporaryFiles::Depth::tree, .minimumAge = leftoverAge});
    return library;
}

PhotoLibrary::PhotoLibrary(fs::path folder, std::unique_ptr<SqliteDatabase> database)
    : folder_(std::move(folder)), db_(std::move(database)) {
    Statement s = db_->prepare("SELECT value FROM meta WHERE key = 'uuid'");
    if (s.step()) uuid_ = s.text(0);
    dataVersion_ = db_->queryInteger("PRAGMA data_version");
}

PhotoLibrary::~PhotoLibrary() {
    if (poller_.joinable()) {
        poller_.request_stop();
        poller_.join();
    }
}

void PhotoLibrary::recoverUnfinishedWrites() {
    std::lock_guard guard(mutex_);
    std::vector<std::string> pending;
    Statement s = db_->prepare("SELECT uuid FROM pending_folder");
    while (s.step()) pending.push_back(s.text(0));
    for (const auto& uuid : pending) {
        Statement owned = db_->prepare("SELECT 1 FROM asset WHERE uuid = ?");
        owned.bind(1, uuid);
        if (!owned.step()) {
            std::error_code ignored;
            fs::remove_all(folder_ / "files" / uuid, ignored);
            fs::remove_all(folder_ / "remote" / uuid, ignored);
            fs::remove(thumbnailFile(uuid), ignored);
        }
        Statement done = db_->prepare("DELETE FROM pending_folder WHERE uuid = ?");
        done.bind(1, uuid).run();
    }
}

// ---- reads -----------------------------------------------------------------------------------

namespace {
// `select`, the assets a query without identifiers asks for, in its order, then `after`; arguments bound.
Statement prepareFiltered(SqliteDatabase& db, const std::string& select, const AssetQuery& query, const std::string& after = {}) {
    std::string sql = select + " FROM asset a";
    std::string where = " WHERE 1";
    std::vector<std::variant<std::int64_t, double, std::string>> arguments;
    if (query.collection) {
        if (*query.collection == favoritesIdentifier()) {
            where += " AND a.favorite = 1";
        } else if (*query.collection == screenshotsIdentifier()) {
            where += " AND (a.subtypes & 4) != 0";
        } else {
            sql += " JOIN membership m ON m.asset_pk = a.pk JOIN collection c ON c.pk = m.collection_pk";
            where += " AND c.uuid = ?";
            arguments.emplace_back(collectionUuidOf(*query.collection));
        }
    }
    if (query.mediaType) {
        where += " AND a.media_type = ?";
        arguments.emplace_back(std::int64_t(*query.mediaType));
    }
    if (!query.includeHidden) where += " AND a.hidden = 0";
    if (query.onlyTrashed) where += " AND a.trashed IS NOT NULL";
    else if (!query.includeTrashed) where += " AND a.trashed IS NULL";
    if (query.createdFrom) {
        where += " AND a.created >= ?";
        arguments.emplace_back(seconds(*query.createdFrom));
    }
    if (query.createdBefore) {
        where += " AND a.created < ?";
        arguments.emplace_back(seconds(*query.createdBefore));
    }
    sql += where;
    if (query.order == AssetQuery::Order::creationAscending) sql += " ORDER BY a.created IS NULL, a.created, a.pk";
    else if (query.order == AssetQuery::Order::creationDescending) sql += " ORDER BY a.created IS NULL, a.created DESC, a.pk DESC";
    else if (query.collection && sql.find("JOIN membership") != std::string::npos) sql += " ORDER BY m.position";
    else if (query.collection) sql += " ORDER BY a.created, a.pk";
    if (query.limit) sql += " LIMIT " + std::to_string(std::max<std::int64_t>(*query.limit, 0));
    Statement s = db.prepare(sql + after);
    for (std::size_t i = 0; i < arguments.size(); ++i)
        std::visit([&](const auto& value) { s.bind(int(i + 1), value); }, arguments[i]);
    return s;
}
} // namespace

std::vector<Asset> PhotoLibrary::fetchAssets(const AssetQuery& query) {
    std::lock_guard guard(mutex_);
    ReadTransaction snapshot(*db_);
    std::vector<Asset> result;
    std::vector<std::int64_t> keys;
    auto collect = [&](Statement& s) {
        while (s.step()) {
            result.push_back(readAsset(s));
            keys.push_back(s.integer(25));
        }
    };
    if (query.identifiers) {
        // By identifier: hidden and trashed assets are found too; the given order is kept.
        std::set<std::string> seen;
        Statement s = db_->prepare(std::string("SELECT ") + assetColumns + " FROM asset a WHERE a.uuid = ?");
        for (const auto& identifier : *query.identifiers) {
            std::string uuid = uuidOf(identifier);
            if (uuid.empty() || !seen.insert(uuid).second) continue;
            s.bind(1, uuid);
            collect(s);
            s.reset();
        }
    } else {
        if (!query.limit && !query.collection) result.reserve(std::size_t(db_->queryInteger("SELECT COUNT(*) FROM asset")));
        Statement s = prepareFiltered(*db_, std::string("SELECT ") + assetColumns, query);
        collect(s);
    }
    // Keywords, in chunks of assets.
    std::unordered_map<std::int64_t, std::size_t> position;
    position.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) position[keys[i]] = i;
    for (std::size_t from = 0; from < keys.size(); from += chunkSize) {
        std::size_t count = std::min(chunkSize, keys.size() - from);
        Statement s = db_->prepare("SELECT asset_pk, word FROM keyword WHERE asset_pk IN (" + placeholders(count) +
                                   ") ORDER BY asset_pk, ordinal");
        for (std::size_t i = 0; i < count; ++i) s.bind(int(i + 1), keys[from + i]);
        while (s.step()) result[position[s.integer(0)]].keywords.push_back(s.text(1));
    }
    applyMasks(result);
    return result;
}

void PhotoLibrary::applyMasks(std::vector<Asset>& assets) {
    if (masked_.empty()) return;
    for (auto& asset : assets) {
        auto it = masked_.find(uuidOf(asset.localIdentifier));
        if (it == masked_.end()) continue;
        Masked& m = it->second;
        if (m.maskTimeZone && m.timeZoneFetches-- > 0) asset.timeZoneOffset = m.timeZoneOffset;
        else m.maskTimeZone = false;
        if (m.maskLive && m.liveFetches-- > 0) {
            asset.mediaSubtypes = m.subtypes;
            asset.liveVisibilityState = m.liveState;
            asset.playbackStyle = (m.subtypes & Subtype::live) ? PlaybackStyle::livePhoto : asset.playbackStyle;
        } else {
            m.maskLive = false;
        }
        if (m.maskEdit && m.editFetches-- > 0) asset.hasAdjustments = false;
        else m.maskEdit = false;
        if (!m.maskTimeZone && !m.maskLive && !m.maskEdit) masked_.erase(it);
    }
}

std::int64_t PhotoLibrary::countAssets(const AssetQuery& query) {
    if (query.identifiers) return std::int64_t(fetchAssets(query).size());
    std::lock_guard guard(mutex_);
    // Counted in the database: a year of a large library is tens of thousands of rows. The inner
    // select keeps a limit applying to the rows counted.
    Statement s = prepareFiltered(*db_, "SELECT COUNT(*) FROM (SELECT a.pk", query, ")");
    return s.step() ? s.integer(0) : 0;
}

std::optional<Asset> PhotoLibrary::asset(const std::string& identifier) {
    auto found = fetchAssets({.identifiers = std::vector<std::string>{identifier}});
    if (found.empty()) return std::nullopt;
    return std::move(found.front());
}

fs::path PhotoLibrary::thumbnailFile(const std::string& uuid) const { return folder_ / "thumbnails" / (uuid + ".jpg"); }

std::optional<fs::path> PhotoLibrary::thumbnail(const std::string& assetIdentifier) {
    if (!asset(assetIdentifier)) return std::nullopt; // purged, or never here
    fs::path file = thumbnailFile(uuidOf(assetIdentifier));
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    return file;
}

// Made while the picture is at hand, so an asset whose original later lives only in cloud storage
// still shows. Written in the asset's own staging folder first, which the recovery of a killed
// change removes, then renamed into place. Best effort: a picture we cannot read still becomes an
// asset, without a thumbnail.
void PhotoLibrary::keepThumbnail(const std::string& uuid, const fs::path& picture, const fs::path& stagingFolder) {
    auto bytes = Thumbnail::jpeg(picture, thumbnailSide);
    if (!bytes) return;
    const fs::path staged = stagingFolder / "thumbnail.jpg";
    const fs::path file = thumbnailFile(uuid);
    std::error_code ignored;
    try {
        AtomicFile::write(staged, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        fs::create_directories(file.parent_path());
        fs::rename(staged, file);
        syncFolder(file.parent_path());
    } catch (const std::exception&) {
        fs::remove(file, ignored);
    }
    fs::remove(staged, ignored);
}

std::vector<AssetResource> PhotoLibrary::resources(const std::string& assetIdentifier) {
    return std::move(resources(std::vector<std::string>{assetIdentifier}).front());
}

std::vector<std::vector<AssetResource>> PhotoLibrary::resources(const std::vector<std::string>& identifiers) {
    std::lock_guard guard(mutex_);
    ReadTransaction snapshot(*db_);
    const std::string prefix = folder_.string() + "/";
    auto read = [&](const Statement& s, const std::string& identifier) {
        AssetResource r;
        r.assetIdentifier = identifier;
        r.ordinal = int(s.integer(0));
        r.type = int(s.integer(1));
        r.originalFilename = s.text(2);
        r.uniformTypeIdentifier = s.text(3);
        r.size = s.optionalInteger(4);
        if (!s.isNull(5)) r.localPath = prefix + s.text(5);
        if (!s.isNull(6)) r.remotePath = prefix + s.text(6);
        return r;
    };
    constexpr const char* columns = "SELECT r.ordinal, r.type, r.original_filename, r.type_identifier, r.size, r.local_path, r.remote_path, a.uuid ";
    std::vector<std::vector<AssetResource>> result(identifiers.size());
    // A chunk of a large library is looked up identifier by identifier; a pass over every resource
    // pays only when most of the library is asked for.
    if (identifiers.size() >= bulkResourceThreshold &&
        identifiers.size() * 2 >= std::size_t(db_->queryInteger("SELECT COUNT(*) FROM asset"))) {
        std::unordered_map<std::string, std::size_t> wanted;
        wanted.reserve(identifiers.size());
        std::vector<std::pair<std::size_t, std::size_t>> repeated; // (index, index of its first mention)
        for (std::size_t i = 0; i < identifiers.size(); ++i) {
            auto [it, fresh] = wanted.emplace(uuidOf(identifiers[i]), i);
            if (!fresh) repeated.emplace_back(i, it->second);
        }
        Statement s = db_->prepare(std::string(columns) + "FROM resource r JOIN asset a ON a.pk = r.asset_pk ORDER BY r.asset_pk, r.ordinal");
        std::optional<std::size_t> current;
        std::string currentUuid;
        while (s.step()) {
            std::string uuid = s.text(7);
            if (uuid != currentUuid) {
                currentUuid = std::move(uuid);
                auto it = wanted.find(currentUuid);
                current = it == wanted.end() ? std::nullopt : std::optional<std::size_t>(it->second);
            }
            if (current) result[*current].push_back(read(s, identifiers[*current]));
        }
        for (auto [index, first] : repeated) result[index] = result[first];
        return result;
    }
    Statement s = db_->prepare(std::string(columns) + "FROM resource r JOIN asset a ON a.pk = r.asset_pk WHERE a.uuid = ? ORDER BY r.ordinal");
    for (std::size_t i = 0; i < identifiers.size(); ++i) {
        std::string uuid = uuidOf(identifiers[i]);
        if (uuid.empty()) continue;
        s.bind(1, uuid);
        while (s.step()) result[i].push_back(read(s, identifiers[i]));
        s.reset();
    }
    return result;
}

namespace {
constexpr const char* collectionColumns = "c.uuid, c.kind, c.subtype, c.title, p.uuid, p.kind, c.can_add";

AssetCollection readCollection(const Statement& s) {
    AssetCollection c;
    c.kind = CollectionKind(s.integer(1));
    c.localIdentifier = collectionIdentifier(s.text(0), c.kind);
    c.subtype = int(s.integer(2));
    c.title = s.text(3);
    if (!s.isNull(4)) c.parentIdentifier = collectionIdentifier(s.text(4), CollectionKind(s.integer(5)));
    c.canAddContent = s.integer(6) != 0;
    return c;
}

std::vector<AssetCollection> smartAlbums() {
    return {{favoritesIdentifier(), CollectionKind::album, AlbumSubtype::smartFavorites, "Favorites", "", false},
            {screenshotsIdentifier(), CollectionKind::album, AlbumSubtype::smartScreenshots, "Screenshots", "", false}};
}
} // namespace

std::vector<AssetCollection> PhotoLibrary::topLevelCollections() {
    std::lock_guard guard(mutex_);
    std::vector<AssetCollection> result = smartAlbums();
    Statement s = db_->prepare(std::string("SELECT ") + collectionColumns +
                               " FROM collection c LEFT JOIN collection p ON p.pk = c.parent_pk WHERE c.parent_pk IS NULL ORDER BY c.position, c.pk");
    while (s.step()) result.push_back(readCollection(s));
    return result;
}

std::vector<AssetCollection> PhotoLibrary::collectionsIn(const std::string& folderIdentifier) {
    std::lock_guard guard(mutex_);
    std::vector<AssetCollection> result;
    Statement s = db_->prepare(std::string("SELECT ") + collectionColumns +
                               " FROM collection c JOIN collection p ON p.pk = c.parent_pk WHERE p.uuid = ? AND p.kind = 2 ORDER BY c.position, c.pk");
    s.bind(1, collectionUuidOf(folderIdentifier));
    while (s.step()) result.push_back(readCollection(s));
    return result;
}

std::vector<AssetCollection> PhotoLibrary::collections(const std::vector<std::string>& identifiers) {
    std::lock_guard guard(mutex_);
    std::vector<AssetCollection> result;
    Statement s = db_->prepare(std::string("SELECT ") + collectionColumns +
                               " FROM collection c LEFT JOIN collection p ON p.pk = c.parent_pk WHERE c.uuid = ?");
    for (const auto& identifier : identifiers) {
        bool smart = false;
        for (auto& album : smartAlbums())
            if (album.localIdentifier == identifier) {
                result.push_back(album);
                smart = true;
            }
        if (smart) continue;
        s.bind(1, collectionUuidOf(identifier));
        while (s.step()) {
            auto c = readCollection(s);
            if (c.localIdentifier == identifier) result.push_back(std::move(c));
        }
        s.reset();
    }
    return result;
}

std::vector<AssetCollection> PhotoLibrary::albumsContaining(const std::string& assetIdentifier) {
    std::lock_guard guard(mutex_);
    std::vector<AssetCollection> result;
    Statement s = db_->prepare(std::string("SELECT ") + collectionColumns +
                               " FROM membership m JOIN asset a ON a.pk = m.asset_pk JOIN collection c ON c.pk = m.collection_pk "
                               "LEFT JOIN collection p ON p.pk = c.parent_pk WHERE a.uuid = ? ORDER BY c.position, c.pk");
    s.bind(1, uuidOf(assetIdentifier));
    while (s.step()) result.push_back(readCollection(s));
    return result;
}

// ---- writes ----------------------------------------------------------------------------------

void PhotoLibrary::performChanges(const std::function<void(LibraryChanges&)>& block) {
    LibraryChanges changes;
    block(changes);
    {
        std::lock_guard guard(mutex_);
        if (auto reason = faults_.takeChangeFailure())
            throw LibraryError(LibraryError::Kind::changeFailed, *reason);
        if (!changes.deletions.empty() && faults_.takeDeletionDecline())
            throw LibraryError(LibraryError::Kind::declined, "The deletion was declined.");
        if (changes.isEmpty()) return;
        if (changes.creations.empty() && faults_.takeDiskFull()) throw LibraryError::diskFull(folder_);
        auto lock = WriteLock::take(folder_, lockWait);
        recoverUnfinishedWrites();
        std::vector<std::string> staged;
        try {
            // The files first, each folder registered as pending so a killed run leaves nothing behind.
            if (!changes.creations.empty()) {
                db_->execute("BEGIN IMMEDIATE");
                Statement pending = db_->prepare("INSERT OR IGNORE INTO pending_folder(uuid) VALUES (?)");
                for (const auto& creation : changes.creations) pending.bind(1, creation.uuid).run();
                db_->execute("COMMIT");
                for (const auto& creation : changes.creations) staged.push_back(creation.uuid);
            }
            db_->execute("BEGIN IMMEDIATE");
            std::int64_t transaction = db_->queryInteger("SELECT COALESCE(MAX(seq), 0) FROM sqlite_sequence WHERE name = 'change_log'") + 1;
            apply(changes, transaction);
            Statement done = db_->prepare("DELETE FROM pending_folder WHERE uuid = ?");
            for (const auto& uuid : staged) done.bind(1, uuid).run();
            db_->execute("COMMIT");
        } catch (...) {
            if (!sqlite3_get_autocommit(db_->handle())) db_->execute("ROLLBACK");
            try {
                recoverUnfinishedWrites();
            } catch (...) {
                // The next writer clears what is left.
            }
            rethrowAsLibraryError(folder_);
        }
        dataVersion_ = db_->queryInteger("PRAGMA data_version");
    }
    changed_.emit();
}

void PhotoLibrary::log(std::int64_t transaction, int object, const std::string& identifier, int action) {
    Statement s = db_->prepare("INSERT INTO change_log(txn, date, object, identifier, action) VALUES (?, ?, ?, ?, ?)");
    s.bind(1, transaction).bind(2, seconds(Clock::now())).bind(3, object).bind(4, identifier).bind(5, action).run();
}

std::int64_t PhotoLibrary::assetKey(const std::string& identifier) {
    Statement s = db_->prepare("SELECT pk FROM asset WHERE uuid = ?");
    s.bind(1, uuidOf(identifier));
    if (!s.step())
        throw LibraryError(LibraryError::Kind::notFound, "The item " + identifier + " is not in the photo library. Nothing was changed.");
    return s.integer(0);
}

std::int64_t PhotoLibrary::collectionKey(const std::string& identifier) {
    Statement s = db_->prepare("SELECT pk FROM collection WHERE uuid = ?");
    s.bind(1, collectionUuidOf(identifier));
    if (!s.step())
        throw LibraryError(LibraryError::Kind::notFound, "The album " + identifier + " is not in the photo library. Nothing was changed.");
    return s.integer(0);
}

void PhotoLibrary::apply(LibraryChanges& changes, std::int64_t transaction) {
    for (const auto& creation : changes.creations) applyCreation(creation, transaction);
    for (const auto& update : changes.updates) applyUpdate(update, transaction);
    if (!changes.deletions.empty()) {
        Statement s = db_->prepare("UPDATE asset SET trashed = ?, modified = ? WHERE uuid = ? AND trashed IS NULL");
        const double now = seconds(Clock::now());
        for (const auto& identifier : changes.deletions) {
            s.bind(1, now).bind(2, now).bind(3, uuidOf(identifier)).run();
            if (sqlite3_changes(db_->handle()) > 0) log(transaction, objectAsset, identifier, actionUpdate);
        }
    }
    applyCollectionChanges(changes, transaction);
}

void PhotoLibrary::applyCreation(const AssetCreation& creation, std::int64_t transaction) {
    if (creation.resources.empty())
        throw LibraryError(LibraryError::Kind::changeFailed, "A new item needs at least one file. Nothing was changed.");
    // The main file decides what the asset is: the first photo, else the first video, else the first.
    auto mainIt = std::find_if(creation.resources.begin(), creation.resources.end(), [](auto& r) { return r.type == 1; });
    if (mainIt == creation.resources.end())
        mainIt = std::find_if(creation.resources.begin(), creation.resources.end(), [](auto& r) { return r.type == 2; });
    if (mainIt == creation.resources.end()) mainIt = creation.resources.begin();
    const NewResource& main = *mainIt;
    for (const auto& r : creation.resources)
        if (!fs::exists(r.file))
            throw LibraryError(LibraryError::Kind::changeFailed,
                               "The file “" + r.file.string() +
                                   "” is no longer there, so it cannot be added. Nothing was changed; put it back and try again.");
    FileFacts facts = readFileFacts(main.file);
    if (!facts.isReadable())
        throw LibraryError(LibraryError::Kind::changeFailed, "“" + main.file.filename().string() +
                                                                 "” is not a photo or video the library can read. Nothing was changed.");
    auto paired = std::find_if(creation.resources.begin(), creation.resources.end(), [](auto& r) { return r.type == 9; });
    std::optional<FileFacts> pairedFacts;
    if (paired != creation.resources.end()) pairedFacts = readFileFacts(paired->file);

    std::uint64_t subtypes = 0;
    int playback = facts.mediaType == AssetMediaType::video ? PlaybackStyle::video : PlaybackStyle::image;
    if (facts.uniformTypeIdentifier == "com.compuserve.gif") playback = PlaybackStyle::imageAnimated;
    if (facts.mediaType == AssetMediaType::image) subtypes |= facts.photoSubtypes;
    if (facts.mediaType == AssetMediaType::image && pairedFacts) {
        subtypes |= Subtype::live;
        playback = PlaybackStyle::livePhoto;
    }
    if (facts.mediaType == AssetMediaType::video) {
        if (facts.frameRate && *facts.frameRate >= 100) subtypes |= Subtype::highFrameRate;
        if (facts.isHDRVideo) subtypes |= Subtype::hdrVideo;
        if (facts.isCinematic) subtypes |= Subtype::cinematic;
    }
    if (facts.isScreenshot) subtypes |= Subtype::screenshot;
    std::string contentIdentifier = facts.contentIdentifier;
    if (contentIdentifier.empty() && pairedFacts) contentIdentifier = pairedFacts->contentIdentifier;

    std::optional<TimePoint> created = creation.creationDate;
    std::optional<std::int64_t> offset = creation.timeZoneOffset;
    if (!created) {
        created = facts.creationDate;
        if (!offset) offset = facts.timeZoneOffset;
    }
    if (!created && pairedFacts) {
        created = pairedFacts->creationDate;
        if (!offset) offset = pairedFacts->timeZoneOffset;
    }
    if (!created) {
        struct stat info{};
        if (::stat(main.file.c_str(), &info) == 0) created = dateFromUnixTime(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    }
    if (!offset && created) offset = localOffsetSeconds(*created);
    std::optional<Location> location = creation.location ? creation.location : facts.location;
    if (!location && pairedFacts) location = pairedFacts->location;
    std::vector<std::string> keywords = creation.keywords ? *creation.keywords : facts.keywords;
    const double now = seconds(Clock::now());
    // An asset that brings its edit data is an edited asset.
    const bool edited = std::any_of(creation.resources.begin(), creation.resources.end(), [](auto& r) { return r.type == 7; });
    const DeferredApply editApply = edited ? faults_.editApply() : DeferredApply{};

    Statement insert = db_->prepare(
        "INSERT INTO asset(uuid, media_type, subtypes, width, height, duration, created, modified, tz_offset, latitude, "
        "longitude, favorite, hidden, rating, title, caption, type_identifier, playback_style, hdr_gain, frame_rate, "
        "content_identifier, added, has_adjustments) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    insert.bind(1, creation.uuid).bind(2, int(facts.mediaType)).bind(3, std::int64_t(subtypes));
    insert.bind(4, facts.pixelWidth).bind(5, facts.pixelHeight).bind(6, facts.mediaType == AssetMediaType::video ? facts.duration : 0.0);
    insert.bind(7, seconds(created)).bind(8, now).bind(9, offset);
    if (location) insert.bind(10, location->latitude).bind(11, location->longitude);
    else insert.bindNull(10).bindNull(11);
    insert.bind(12, int(creation.isFavorite)).bind(13, int(creation.isHidden)).bind(14, creation.rating);
    insert.bind(15, creation.title).bind(16, creation.caption);
    insert.bind(17, main.uniformTypeIdentifier.empty() ? facts.uniformTypeIdentifier : main.uniformTypeIdentifier);
    insert.bind(18, playback).bind(19, facts.mediaType == AssetMediaType::image ? facts.hdrGain : std::nullopt);
    insert.bind(20, facts.frameRate).bind(21, contentIdentifier).bind(22, now);
    insert.bind(23, int(edited && editApply.mode != DeferredApply::Mode::never));
    insert.run();
    if (edited && editApply.mode == DeferredApply::Mode::late) {
        Masked& m = masked_[creation.uuid];
        m.maskEdit = true;
        m.editFetches = editApply.fetchesBeforeVisible;
    }
    const std::int64_t key = db_->lastInsertRowId();

    Statement resource = db_->prepare(
        "INSERT INTO resource(asset_pk, ordinal, type, original_filename, type_identifier, size, local_path, remote_path) "
        "VALUES (?,?,?,?,?,?,?,?)");
    int ordinal = 0;
    for (const auto& r : creation.resources) {
        std::string name = r.originalFilename.empty() ? r.file.filename().string() : r.originalFilename;
        std::string type = r.uniformTypeIdentifier.empty() ? typeIdentifierForExtension(name) : r.uniformTypeIdentifier;
        if (type.empty()) type = typeIdentifierForExtension(r.file);
        const std::string tier = r.onlyRemote ? "remote" : "files";
        const fs::path relative = fs::path(tier) / creation.uuid /
                                  (std::to_string(ordinal) + "-" + std::to_string(r.type) + "." + extensionFor(r, name, type));
        fs::create_directories((folder_ / relative).parent_path());
        copySynced(r.file, folder_ / relative);
        if (ordinal == 0 && faults_.takeDiskFull())
            throw fs::filesystem_error("write", folder_ / relative, std::error_code(ENOSPC, std::generic_category()));
        resource.bind(1, key).bind(2, ordinal).bind(3, r.type).bind(4, name).bind(5, type);
        resource.bind(6, std::int64_t(fs::file_size(folder_ / relative)));
        if (r.onlyRemote) resource.bindNull(7).bind(8, relative.string());
        else resource.bind(7, relative.string()).bindNull(8);
        resource.run();
        ++ordinal;
    }
    for (const char* tier : {"files", "remote"})
        if (fs::exists(folder_ / tier / creation.uuid)) syncFolder(folder_ / tier / creation.uuid);
    if (facts.mediaType == AssetMediaType::image)
        keepThumbnail(creation.uuid, main.file, folder_ / (main.onlyRemote ? "remote" : "files") / creation.uuid);
    Statement word = db_->prepare("INSERT INTO keyword(asset_pk, ordinal, word) VALUES (?,?,?)");
    std::set<std::string> seen;
    int wordOrdinal = 0;
    for (const auto& k : keywords)
        if (seen.insert(k).second) word.bind(1, key).bind(2, wordOrdinal++).bind(3, k).run();
    log(transaction, objectAsset, creation.placeholderIdentifier(), actionInsert);
}

void PhotoLibrary::applyUpdate(const AssetUpdate& update, std::int64_t transaction) {
    const std::int64_t key = assetKey(update.identifier);
    auto set = [&](const char* column, auto value) {
        Statement s = db_->prepare(std::string("UPDATE asset SET ") + column + " = ? WHERE pk = ?");
        s.bind(1, value).bind(2, key).run();
    };
    if (update.creationDate) set("created", seconds(*update.creationDate));
    if (update.location) {
        set("latitude", *update.location ? std::optional<double>((*update.location)->latitude) : std::nullopt);
        set("longitude", *update.location ? std::optional<double>((*update.location)->longitude) : std::nullopt);
    }
    if (update.isFavorite) set("favorite", int(*update.isFavorite));
    if (update.isHidden) set("hidden", int(*update.isHidden));
    if (update.rating) set("rating", *update.rating);
    if (update.title) set("title", *update.title);
    if (update.caption) set("caption", *update.caption);
    if (!update.removeKeywords.empty()) {
        Statement s = db_->prepare("DELETE FROM keyword WHERE asset_pk = ? AND word = ?");
        for (const auto& k : update.removeKeywords) s.bind(1, key).bind(2, k).run();
    }
    for (const auto& k : update.addKeywords) {
        Statement exists = db_->prepare("SELECT 1 FROM keyword WHERE asset_pk = ? AND word = ?");
        exists.bind(1, key).bind(2, k);
        if (exists.step()) continue;
        Statement s = db_->prepare(
            "INSERT INTO keyword(asset_pk, ordinal, word) VALUES (?, (SELECT COALESCE(MAX(ordinal), -1) + 1 FROM keyword WHERE asset_pk = ?), ?)");
        s.bind(1, key).bind(2, key).bind(3, k).run();
    }
    const std::string uuid = uuidOf(update.identifier);
    if (update.timeZoneOffset) {
        DeferredApply apply = faults_.timeZoneApply();
        if (apply.mode != DeferredApply::Mode::never) {
            Statement before = db_->prepare("SELECT tz_offset FROM asset WHERE pk = ?");
            before.bind(1, key);
            std::optional<std::int64_t> old = before.step() ? before.optionalInteger(0) : std::nullopt;
            set("tz_offset", *update.timeZoneOffset);
            if (apply.mode == DeferredApply::Mode::late) {
                Masked& m = masked_[uuid];
                m.maskTimeZone = true;
                m.timeZoneOffset = old;
                m.timeZoneFetches = apply.fetchesBeforeVisible;
            }
        }
    }
    if (update.liveVisibilityState) {
        DeferredApply apply = faults_.liveOffApply();
        if (apply.mode != DeferredApply::Mode::never) {
            Statement before = db_->prepare(
                "SELECT subtypes, playback_style, live_state, EXISTS(SELECT 1 FROM resource WHERE asset_pk = asset.pk AND type = 9) "
                "FROM asset WHERE pk = ?");
            before.bind(1, key);
            before.step();
            const auto oldSubtypes = std::uint64_t(before.integer(0));
            const auto oldState = before.integer(2);
            auto [subtypes, playback] = liveAdjusted(oldSubtypes, int(before.integer(1)), *update.liveVisibilityState, before.integer(3) != 0);
            set("subtypes", std::int64_t(subtypes));
            set("playback_style", playback);
            set("live_state", *update.liveVisibilityState);
            if (apply.mode == DeferredApply::Mode::late) {
                Masked& m = masked_[uuid];
                m.maskLive = true;
                m.subtypes = oldSubtypes;
                m.liveState = oldState;
                m.liveFetches = apply.fetchesBeforeVisible;
            }
        }
    }
    set("modified", seconds(Clock::now()));
    log(transaction, objectAsset, update.identifier, actionUpdate);
}

void PhotoLibrary::applyCollectionChanges(LibraryChanges& changes, std::int64_t transaction) {
    auto addMembers = [&](std::int64_t collection, const std::vector<std::string>& assets, std::optional<std::size_t> at) {
        std::int64_t count = 0;
        {
            Statement c = db_->prepare("SELECT COUNT(*) FROM membership WHERE collection_pk = ?");
            c.bind(1, collection);
            if (c.step()) count = c.integer(0);
        }
        // The index counts members in order; positions may have gaps where a purge removed one.
        std::int64_t position = count;
        if (at && std::int64_t(*at) < count) {
            Statement nth = db_->prepare("SELECT position FROM membership WHERE collection_pk = ? ORDER BY position LIMIT 1 OFFSET ?");
            nth.bind(1, collection).bind(2, std::int64_t(*at));
            if (nth.step()) position = nth.integer(0);
        } else if (count > 0) {
            Statement last = db_->prepare("SELECT MAX(position) + 1 FROM membership WHERE collection_pk = ?");
            last.bind(1, collection);
            if (last.step()) position = last.integer(0);
        }
        for (const auto& identifier : assets) {
            const std::int64_t asset = assetKey(identifier);
            Statement present = db_->prepare("SELECT 1 FROM membership WHERE collection_pk = ? AND asset_pk = ?");
            present.bind(1, collection).bind(2, asset);
            if (present.step()) continue;
            Statement shift = db_->prepare("UPDATE membership SET position = position + 1 WHERE collection_pk = ? AND position >= ?");
            shift.bind(1, collection).bind(2, position).run();
            Statement insert = db_->prepare("INSERT INTO membership(collection_pk, asset_pk, position) VALUES (?,?,?)");
            insert.bind(1, collection).bind(2, asset).bind(3, position).run();
            ++position;
        }
    };
    for (const auto& creation : changes.collectionCreations) {
        std::optional<std::int64_t> parent;
        if (!creation.parentIdentifier.empty()) {
            parent = collectionKey(creation.parentIdentifier);
            Statement kind = db_->prepare("SELECT kind FROM collection WHERE pk = ?");
            kind.bind(1, *parent);
            if (kind.step() && kind.integer(0) != int(CollectionKind::folder))
                throw LibraryError(LibraryError::Kind::changeFailed, "Albums can only be put into folders. Nothing was changed.");
        }
        Statement s = db_->prepare(
            "INSERT INTO collection(uuid, kind, subtype, title, parent_pk, position) VALUES (?, ?, ?, ?, ?, "
            "(SELECT COALESCE(MAX(position), -1) + 1 FROM collection WHERE parent_pk IS ?))");
        s.bind(1, creation.uuid).bind(2, int(creation.kind)).bind(3, creation.kind == CollectionKind::album ? AlbumSubtype::regular : 2);
        s.bind(4, creation.title).bind(5, parent).bind(6, parent).run();
        const std::int64_t key = db_->lastInsertRowId();
        if (creation.kind == CollectionKind::album) addMembers(key, creation.assets, std::nullopt);
        log(transaction, objectCollection, creation.placeholderIdentifier(), actionInsert);
    }
    for (const auto& update : changes.collectionUpdates) {
        if (update.identifier == favoritesIdentifier() || update.identifier == screenshotsIdentifier())
            throw LibraryError(LibraryError::Kind::changeFailed, "Smart albums fill themselves and cannot be changed. Nothing was changed.");
        const std::int64_t key = collectionKey(update.identifier);
        if (update.title) {
            Statement s = db_->prepare("UPDATE collection SET title = ? WHERE pk = ?");
            s.bind(1, *update.title).bind(2, key).run();
        }
        addMembers(key, update.addAssets, update.insertIndex);
        for (const auto& identifier : update.removeAssets) {
            Statement s = db_->prepare(
                "DELETE FROM membership WHERE collection_pk = ? AND asset_pk = (SELECT pk FROM asset WHERE uuid = ?)");
            s.bind(1, key).bind(2, uuidOf(identifier)).run();
        }
        db_->prepare("UPDATE membership SET position = (SELECT COUNT(*) FROM membership m2 WHERE m2.collection_pk = membership.collection_pk "
                     "AND m2.position < membership.position) WHERE collection_pk = " + std::to_string(key)).run();
        log(transaction, objectCollection, update.identifier, actionUpdate);
    }
    for (const auto& identifier : changes.collectionDeletions) {
        const std::int64_t key = collectionKey(identifier);
        Statement s = db_->prepare("DELETE FROM collection WHERE pk = ?");
        s.bind(1, key).run();
        log(transaction, objectCollection, identifier, actionDelete);
    }
}

std::int64_t PhotoLibrary::purgeRecentlyDeleted(std::chrono::seconds age, TimePoint now) {
    std::vector<std::string> purged;
    {
        std::lock_guard guard(mutex_);
        auto lock = WriteLock::take(folder_, lockWait);
        recoverUnfinishedWrites();
        try {
            db_->execute("BEGIN IMMEDIATE");
            Statement s = db_->prepare("SELECT uuid FROM asset WHERE trashed IS NOT NULL AND trashed <= ?");
            s.bind(1, seconds(now - age));
            while (s.step()) purged.push_back(s.text(0));
            std::int64_t transaction = db_->queryInteger("SELECT COALESCE(MAX(seq), 0) FROM sqlite_sequence WHERE name = 'change_log'") + 1;
            Statement pending = db_->prepare("INSERT OR IGNORE INTO pending_folder(uuid) VALUES (?)");
            Statement remove = db_->prepare("DELETE FROM asset WHERE uuid = ?");
            for (const auto& uuid : purged) {
                pending.bind(1, uuid).run();
                remove.bind(1, uuid).run();
                log(transaction, objectAsset, localIdentifier(uuid), actionDelete);
            }
            // The change log keeps half a year; a token older than that asks for a new scan.
            Statement oldest = db_->prepare("SELECT MAX(seq) FROM change_log WHERE date < ?");
            oldest.bind(1, seconds(now - changeLogAge));
            if (oldest.step() && !oldest.isNull(0)) {
                const std::int64_t through = oldest.integer(0);
                Statement prune = db_->prepare("DELETE FROM change_log WHERE seq <= ?");
                prune.bind(1, through).run();
                Statement mark = db_->prepare("INSERT OR REPLACE INTO meta(key, value) VALUES ('pruned_through', ?)");
                mark.bind(1, std::to_string(through)).run();
            }
            db_->execute("COMMIT");
        } catch (...) {
            if (!sqlite3_get_autocommit(db_->handle())) db_->execute("ROLLBACK");
            rethrowAsLibraryError(folder_);
        }
        // The rows are gone; the folders follow, and a run killed here is finished by the next writer.
        recoverUnfinishedWrites();
        dataVersion_ = db_->queryInteger("PRAGMA data_version");
    }
    if (!purged.empty()) changed_.emit();
    return std::int64_t(purged.size());
}

fs::path PhotoLibrary::localResourceFile(const AssetResource& resource, Download download,
                                         const std::function<void(double)>& progress, std::stop_token stop) {
    std::optional<fs::path> local = resource.localFile();
    {
        // The caller's record may be older than a download made since.
        auto fresh = resources(resource.assetIdentifier);
        for (const auto& r : fresh)
            if (r.ordinal == resource.ordinal) local = r.localFile();
    }
    if (!local) {
        if (download == Download::never || resource.remotePath.empty())
            throw LibraryError(LibraryError::Kind::downloadFailed,
                               "“" + resource.originalFilename + "” is not on this computer and could not be downloaded.");
        const fs::path relative = fs::path("files") / uuidOf(resource.assetIdentifier) / fs::path(resource.remotePath).filename();
        const fs::path target = folder_ / relative;
        try {
            fs::create_directories(target.parent_path());
            SyncedCopy download(resource.remotePath, target, progress, stop);
            std::lock_guard guard(mutex_);
            auto lock = WriteLock::take(folder_, lockWait);
            download.place();
            syncFolder(target.parent_path());
            Statement s = db_->prepare(
                "UPDATE resource SET local_path = ? WHERE ordinal = ? AND asset_pk = (SELECT pk FROM asset WHERE uuid = ?)");
            s.bind(1, relative.string()).bind(2, resource.ordinal).bind(3, uuidOf(resource.assetIdentifier)).run();
        } catch (const CancelledError&) {
            throw;
        } catch (const LibraryError&) {
            throw;
        } catch (const std::exception& e) {
            throw LibraryError(LibraryError::Kind::downloadFailed,
                               "Could not download “" + resource.originalFilename + "”: " + e.what() + ". Try again later.");
        }
        local = target;
    }
    return *local;
}

void PhotoLibrary::writeResource(const AssetResource& resource, const fs::path& destination, Download download,
                                 const std::function<void(double)>& progress, std::stop_token stop) {
    copySynced(localResourceFile(resource, download, progress, std::move(stop)), destination);
    if (faults_.takeShortWrite()) {
        auto size = fs::file_size(destination);
        fs::resize_file(destination, size > 0 ? size - 1 : 0);
    }
}

// ---- change tracking -------------------------------------------------------------------------

ChangeToken PhotoLibrary::currentChangeToken() {
    std::lock_guard guard(mutex_);
    return {uuid_, db_->queryInteger("SELECT COALESCE(MAX(seq), 0) FROM sqlite_sequence WHERE name = 'change_log'")};
}

std::optional<std::vector<PersistentChange>> PhotoLibrary::changesSince(const ChangeToken& token) {
    std::lock_guard guard(mutex_);
    if (token.libraryUuid != uuid_) return std::nullopt;
    const std::int64_t last = db_->queryInteger("SELECT COALESCE(MAX(seq), 0) FROM sqlite_sequence WHERE name = 'change_log'");
    std::int64_t prunedThrough = 0;
    {
        Statement s = db_->prepare("SELECT value FROM meta WHERE key = 'pruned_through'");
        if (s.step()) prunedThrough = std::stoll(s.text(0));
    }
    if (token.sequence > last || token.sequence < prunedThrough) return std::nullopt;
    std::vector<PersistentChange> result;
    Statement s = db_->prepare("SELECT seq, txn, object, identifier, action FROM change_log WHERE seq > ? ORDER BY seq");
    s.bind(1, token.sequence);
    std::int64_t currentTransaction = -1;
    while (s.step()) {
        if (s.integer(1) != currentTransaction) {
            result.emplace_back();
            currentTransaction = s.integer(1);
        }
        PersistentChange& change = result.back();
        change.sequence = s.integer(0);
        const bool asset = s.integer(2) == objectAsset;
        auto& list = s.integer(4) == actionInsert ? (asset ? change.insertedAssets : change.insertedCollections)
                     : s.integer(4) == actionUpdate ? (asset ? change.updatedAssets : change.updatedCollections)
                                                    : (asset ? change.deletedAssets : change.deletedCollections);
        list.push_back(s.text(3));
    }
    return result;
}

Connection PhotoLibrary::observe(std::function<void()> onChange) {
    Connection connection = changed_.connect(std::move(onChange));
    startPolling();
    return connection;
}

void PhotoLibrary::setPollInterval(std::chrono::milliseconds interval) {
    std::lock_guard guard(mutex_);
    pollInterval_ = interval;
}

void PhotoLibrary::startPolling() {
    std::lock_guard guard(mutex_);
    if (poller_.joinable()) return;
    poller_ = std::jthread([this](std::stop_token stop) {
        std::mutex waitMutex;
        std::condition_variable_any wake;
        while (!stop.stop_requested()) {
            std::chrono::milliseconds interval;
            {
                std::lock_guard guard(mutex_);
                interval = pollInterval_;
            }
            std::unique_lock lock(waitMutex);
            wake.wait_for(lock, stop, interval, [] { return false; });
            if (stop.stop_requested()) break;
            try {
                checkForOutsideChanges();
            } catch (const std::exception&) {
                // A busy or vanished database is looked at again on the next turn.
            }
        }
    });
}

bool PhotoLibrary::checkForOutsideChanges() {
    bool changed = false;
    {
        std::lock_guard guard(mutex_);
        const std::int64_t version = db_->queryInteger("PRAGMA data_version");
        changed = version != dataVersion_;
        dataVersion_ = version;
    }
    if (changed) changed_.emit();
    return changed;
}

std::vector<std::string> PhotoLibrary::verifyIntegrity() {
    std::lock_guard guard(mutex_);
    std::vector<std::string> problems;
    {
        Statement s = db_->prepare("PRAGMA integrity_check");
        while (s.step())
            if (s.text(0) != "ok") problems.push_back("database: " + s.text(0));
        Statement f = db_->prepare("PRAGMA foreign_key_check");
        while (f.step()) problems.push_back("dangling row in " + f.text(0));
    }
    std::set<fs::path> known;
    Statement s = db_->prepare("SELECT local_path, remote_path, size FROM resource");
    while (s.step()) {
        for (int column : {0, 1}) {
            if (s.isNull(column)) continue;
            const fs::path file = folder_ / s.text(column);
            known.insert(file);
            std::error_code ec;
            auto size = fs::file_size(file, ec);
            if (ec) problems.push_back("missing file " + file.string());
            else if (!s.isNull(2) && std::int64_t(size) != s.integer(2)) problems.push_back("wrong size " + file.string());
        }
    }
    for (const char* tier : {"files", "remote"}) {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(folder_ / tier, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file() && !known.count(it->path())) problems.push_back("stray file " + it->path().string());
    }
    std::set<std::string> assets;
    for (Statement a = db_->prepare("SELECT uuid FROM asset"); a.step();) assets.insert(a.text(0));
    std::error_code ec;
    for (fs::directory_iterator it(folder_ / "thumbnails", ec), end; !ec && it != end; it.increment(ec))
        if (!assets.count(it->path().stem().string())) problems.push_back("stray file " + it->path().string());
    return problems;
}

} // namespace shrinkwell::photos
