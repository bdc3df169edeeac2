/*
 * Opens and creates libraries, answers queries, applies changes, fetches remote files and reports
 * what changed. One database connection, guarded by mutex_, serves all of it; writers also hold
 * writeMutex_ and the folder's WriteLock, taken in the order writeMutex_, WriteLock, mutex_. Slow
 * file work runs without mutex_, so reads go on meanwhile. Since files and rows cannot commit
 * together, a folder is listed in pending_folder before its files are touched, and
 * recoverUnfinishedWrites later removes whatever an interrupted run left. Observers are told after
 * the locks are released, for this connection's changes and, by polling, for those of others.
 */
#include "platform/photos/PhotoLibrary.h"

#include "platform/photos/ChangeApplier.h"
#include "platform/photos/CollectionReader.h"
#include "platform/photos/IntegrityCheck.h"
#include "platform/photos/LibraryError.h"
#include "platform/photos/LibraryRows.h"
#include "platform/photos/LibrarySchema.h"
#include "platform/photos/SqliteDatabase.h"
#include "platform/photos/SyncedCopy.h"
#include "platform/photos/WriteLock.h"
#include "runtime/Error.h"
#include "runtime/HomeFolder.h"
#include "runtime/TemporaryFiles.h"
#include "runtime/Uuid.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <iostream>
#include <set>
#include <unordered_map>
#include <variant>

#include <unistd.h>

namespace fs = std::filesystem;

namespace shrinkwell::photos {

using namespace LibraryRows;

namespace {

// Assets per keyword query: each takes one bound parameter, and this stays under SQLite's limit on
// them. 1200 assets are read as 500, 500 and 200.
constexpr std::size_t chunkSize = 500;
// About half a year; purgeRecentlyDeleted drops older log rows.
constexpr auto changeLogAge = std::chrono::days(182);

// A date the clock cannot hold (written by another program) reads as absent; its row keeps it.
std::optional<TimePoint> optionalDate(const Statement& s, int column) {
    if (s.isNull(column)) return std::nullopt;
    return dateFromFractionalUnixSeconds(s.real(column));
}

// Yields the list inside IN (...): 3 gives ?,?,? and 0 gives an empty text.
std::string placeholders(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += i ? ",?" : "?";
    return text;
}

// Whether a failure of a write into the library ran out of room on its disk.
bool isDiskFull(const std::exception& e) {
    if (const auto* database = dynamic_cast<const SqliteError*>(&e)) return database->code() == SQLITE_FULL;
    // A used-up disk quota counts as a full disk, as the remedy for the user is the same.
    if (const auto* file = dynamic_cast<const fs::filesystem_error*>(&e))
        return file->code().value() == ENOSPC || file->code().value() == EDQUOT;
    return false;
}

// Maps a failure inside a change to the sentence a user reads; nothing of the change was kept.
[[noreturn]] void rethrowAsLibraryError(const fs::path& folder) {
    // Works only while an exception is being handled: the bare throw raises that one again so that
    // its type can be told apart, and without one the program would end. The specific types come
    // before std::exception, which would otherwise swallow them.
    try {
        throw;
    } catch (const LibraryError&) {
        // Already worded for the user, or a cancellation the caller must recognise, so both pass
        // unchanged.
        throw;
    } catch (const CancelledError&) {
        throw;
    } catch (const SqliteError& e) {
        if (isDiskFull(e)) throw LibraryError::diskFull(folder);
        if (e.code() == SQLITE_BUSY || e.code() == SQLITE_LOCKED) throw LibraryError::locked(folder);
        if (e.code() == SQLITE_CORRUPT || e.code() == SQLITE_NOTADB) throw LibraryError::damaged(folder, e.what());
        throw LibraryError(LibraryError::Kind::changeFailed,
                           "Could not change the photo library: " + std::string(e.what()) + ". Nothing was changed; try again.");
    } catch (const fs::filesystem_error& e) {
        if (isDiskFull(e)) throw LibraryError::diskFull(folder);
        throw LibraryError(LibraryError::Kind::changeFailed, "Could not change the photo library: " + e.code().message() + " (“" +
                                                                 e.path1().string() + "”). Nothing was changed; try again.");
    } catch (const std::exception& e) {
        throw LibraryError(LibraryError::Kind::changeFailed,
                           "Could not change the photo library: " + std::string(e.what()) + " Nothing was changed; try again.");
    }
}

// Reads by position, so the numbers must follow the order of assetColumns below. The last column
// there, 25, is the row key, which fetchAssets reads itself to attach the keywords.
Asset readAsset(const Statement& s) {
    Asset a;
    a.localIdentifier = localIdentifier(s.text(0));
    a.mediaType = AssetMediaType(s.integer(1));
    a.mediaSubtypes = std::uint64_t(s.integer(2));
    a.pixelWidth = s.integer(3);
    a.pixelHeight = s.integer(4);
    a.duration = Seconds(s.real(5));
    a.creationDate = optionalDate(s, 6);
    a.modificationDate = optionalDate(s, 7);
    a.timeZoneOffset = s.optionalInteger(8);
    // A place needs both coordinates; a row with just one reads as having none.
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

// One snapshot for the statements of a read, and one lock round instead of one per statement.
class ReadTransaction {
public:
    // Autocommit is off while a transaction is open. In that case this object joins the open one
    // and leaves its end to whoever began it.
    explicit ReadTransaction(SqliteDatabase& db) : db_(db), owns_(sqlite3_get_autocommit(db.handle()) != 0) {
        if (owns_) db_.execute("BEGIN");
    }
    ~ReadTransaction() {
        // SQLite may have rolled the transaction back itself after an error, so its state is asked
        // again. The plain C call is used because a destructor must not throw; after mere reads a
        // failed COMMIT loses nothing.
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
    // A folder that does not exist yet is free too: create makes it.
    if (!fs::exists(folder, ec)) return true;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const bool unfinished = name.rfind("library.db.new", 0) == 0 || name == "library.lock" ||
                                ((name == "files" || name == "remote") && fs::is_empty(it->path(), ec));
        if (!unfinished) return false;
    }
    // A listing that broke off proves nothing about the rest, so the folder then counts as
    // occupied.
    return !ec;
}
} // namespace

std::shared_ptr<PhotoLibrary> PhotoLibrary::create(const fs::path& folder) {
    std::error_code ec;
    // Creating where a library already stands opens it, so a repeated call does no harm to what is
    // there.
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
        // An empty folder and a folder with other things in it get different advice: the first can
        // take a new library, the second is somebody else's.
        if (fs::is_empty(folder, ec)) throw LibraryError::missing(folder);
        throw LibraryError::foreign(folder);
    }
    // The database keeps its write-ahead log and its lock beside it, even for a read: a library on a
    // read-only disk or in a folder we may not write would otherwise read as damaged.
    for (const fs::path& needed : {folder, file})
        if (::access(needed.c_str(), W_OK) != 0) throw LibraryError::readOnly(folder, std::strerror(errno));
    std::unique_ptr<SqliteDatabase> db;
    try {
        db = std::make_unique<SqliteDatabase>(file, SqliteDatabase::Mode::readWrite);
        LibrarySchema::check(*db, folder);
    } catch (const LibraryError&) {
        throw;
    } catch (const SqliteError& e) {
        // A file that is no database at all is treated as foreign, like one with another
        // application id; what is left after the lock cases is reported as damage.
        if (e.code() == SQLITE_NOTADB) throw LibraryError::foreign(folder);
        if (e.code() == SQLITE_BUSY || e.code() == SQLITE_LOCKED) throw LibraryError::locked(folder);
        throw LibraryError::damaged(folder, e.what());
    }
    std::shared_ptr<PhotoLibrary> library(new PhotoLibrary(folder, std::move(db)));
    // A writer killed half-way left files without rows, or a download's temporary; clear them now
    // unless someone is writing. Only the folders the pending list names are looked into: walking a
    // library of thousands of items would hold up whoever opens it.
    if (auto lock = WriteLock::tryTake(folder)) {
        try {
            library->recoverUnfinishedWrites(leftoverAge);
        } catch (const SqliteError&) {
            // A full disk: the library still reads, and the next writer clears what is left.
        }
    }
    return library;
}

PhotoLibrary::PhotoLibrary(fs::path folder, std::unique_ptr<SqliteDatabase> database)
    : folder_(std::move(folder)), db_(std::move(database)) {
    Statement s = db_->prepare("SELECT value FROM meta WHERE key = 'uuid'");
    if (s.step()) uuid_ = s.text(0);
    // The starting point for checkForOutsideChanges: a later difference means that another
    // connection has committed.
    dataVersion_ = db_->queryInteger("PRAGMA data_version");
}

PhotoLibrary::~PhotoLibrary() {
    // The thread uses the connection, the mutex and the signal, so it must have ended before any
    // member is destroyed.
    if (poller_.joinable()) {
        poller_.request_stop();
        poller_.join();
    }
}

// Finishes or undoes what the pending list names. The caller must hold the WriteLock: another
// writer's new folders are listed before their asset rows exist and would be taken for abandoned.
// It must not hold mutex_, which is locked here twice, briefly, with the file work in between.
// Rows leave the list after the files, so a run killed in the middle is simply repeated.
void PhotoLibrary::recoverUnfinishedWrites(Seconds leftoverAge) {
    std::vector<std::pair<std::string, bool>> pending; // folder, whether an asset owns it
    {
        std::lock_guard guard(mutex_);
        Statement s = db_->prepare("SELECT p.uuid, EXISTS(SELECT 1 FROM asset a WHERE a.uuid = p.uuid) FROM pending_folder p");
        while (s.step()) pending.emplace_back(s.text(0), s.integer(1) != 0);
    }
    // Lets a fault plan make the tidying fail as a full disk would; open and the purge carry on
    // after it, while performChanges reports it.
    if (faults_.takeTidyingDiskFull()) throw SqliteError(SQLITE_FULL, sqlite3_errstr(SQLITE_FULL));
    if (pending.empty()) return;
    std::vector<std::string> finished;
    for (const auto& [uuid, owned] : pending) {
        // Such a row still goes into finished below, so it leaves the list and the message does
        // not return at every open.
        if (!isUuid(uuid)) {
            std::clog << "The photo library's list of unfinished writes named \u201C" << uuid
                      << "\u201D, which is not an item's name, so nothing was removed for it.\n";
        } else if (!owned) {
            // No asset row means a creation that did not commit or an asset that was purged; in
            // both cases all of its files may go.
            removeInTier("files", uuid);
            removeInTier("remote", uuid);
            removeInTier("thumbnails", uuid);
        } else {
            // An item's download: its temporary goes once nobody holds it; one still held stays listed.
            const fs::path files = folder_ / "files" / uuid;
            TemporaryFiles::removeLeftovers(files, {.minimumAge = leftoverAge});
            bool held = false;
            std::error_code ec;
            for (fs::directory_iterator it(files, ec), end; !ec && it != end; it.increment(ec))
                if (TemporaryFiles::isTemporaryName(it->path().filename().native())) held = true;
            // Another program may still be copying into this file; keeping the row lets a later
            // call look again.
            if (held) continue;
        }
        finished.push_back(uuid);
    }
    std::lock_guard guard(mutex_);
    Statement done = db_->prepare("DELETE FROM pending_folder WHERE uuid = ?");
    for (const auto& uuid : finished) done.bind(1, uuid).run();
}

void PhotoLibrary::removeInTier(const char* tier, const std::string& name) const {
    if (!isUuid(name)) return;
    // A thumbnail is one file with .jpg after the uuid, while the other tiers have a folder per
    // asset; remove_all handles both.
    const fs::path inTier = std::string_view(tier) == "thumbnails" ? thumbnailFile(name) : folder_ / tier / name;
    // A UUID has no separator and no dots, so the path stays in the tier; checked all the same.
    if (inTier.lexically_normal().parent_path() != (folder_ / tier).lexically_normal()) return;
    std::error_code ignored;
    fs::remove_all(inTier, ignored); // a link goes, not what it points to
}

// ---- reads -----------------------------------------------------------------------------------

namespace {
// `select`, the assets a query without identifiers asks for, in its order, then `after`; arguments bound.
Statement prepareFiltered(SqliteDatabase& db, const std::string& select, const AssetQuery& query, const std::string& after = {}) {
    // Text and arguments grow side by side: each question mark added to the SQL is matched by one
    // argument appended at the same moment, so they can be bound by position at the end. With an
    // album, a media type and a start date these are parameters 1, 2 and 3.
    std::string sql = select + " FROM asset a";
    std::string where = " WHERE 1";
    std::vector<std::variant<std::int64_t, double, std::string>> arguments;
    if (query.collection) {
        // Favorites and screenshots have no membership rows, so they become conditions on the
        // asset itself.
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
    // onlyTrashed takes precedence over includeTrashed.
    if (query.onlyTrashed) where += " AND a.trashed IS NOT NULL";
    else if (!query.includeTrashed) where += " AND a.trashed IS NULL";
    // The range includes its start and excludes its end, so adjoining ranges share no asset.
    // Undated assets fall out of either test, since comparing NULL is not true in SQL.
    if (query.createdFrom) {
        where += " AND a.created >= ?";
        arguments.emplace_back(seconds(*query.createdFrom));
    }
    if (query.createdBefore) {
        where += " AND a.created < ?";
        arguments.emplace_back(seconds(*query.createdBefore));
    }
    sql += where;
    // created IS NULL gives 0 or 1 and sorts first, which puts undated assets last in both
    // directions; pk settles equal dates, so the order is the same at each fetch. With no order
    // asked, a stored album uses its positions and a computed collection the date.
    if (query.order == AssetQuery::Order::creationAscending) sql += " ORDER BY a.created IS NULL, a.created, a.pk";
    else if (query.order == AssetQuery::Order::creationDescending) sql += " ORDER BY a.created IS NULL, a.created DESC, a.pk DESC";
    else if (query.collection && sql.find("JOIN membership") != std::string::npos) sql += " ORDER BY m.position";
    else if (query.collection) sql += " ORDER BY a.created, a.pk";
    // SQLite takes a negative LIMIT as no limit; clamping makes -5 return nothing instead of
    // everything.
    if (query.limit) sql += " LIMIT " + std::to_string(std::max<std::int64_t>(*query.limit, 0));
    Statement s = db.prepare(sql + after);
    // SQLite counts parameters from 1, the vector from 0.
    for (std::size_t i = 0; i < arguments.size(); ++i)
        std::visit([&](const auto& value) { s.bind(int(i + 1), value); }, arguments[i]);
    return s;
}
} // namespace

// Runs in three steps under one lock and one snapshot: the asset rows, then their keywords, then
// the masked values a fault plan still holds back. The snapshot keeps another program's commit
// from falling between rows and keywords.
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
            // Identifiers that hold no uuid and repeated ones are passed over, so the result can
            // be shorter than the request and its positions need not match; callers pair by
            // identifier.
            if (uuid.empty() || !seen.insert(uuid).second) continue;
            s.bind(1, uuid);
            collect(s);
            s.reset();
        }
    } else {
        // Reserving for the whole table pays when most of it is coming; a limit or a collection
        // usually asks for far less.
        if (!query.limit && !query.collection) result.reserve(std::size_t(db_->queryInteger("SELECT COUNT(*) FROM asset")));
        Statement s = prepareFiltered(*db_, std::string("SELECT ") + assetColumns, query);
        collect(s);
    }
    // Keywords, in chunks of assets.
    std::unordered_map<std::int64_t, std::size_t> position;
    position.reserve(keys.size());
    // Leads from a row key back to its place in the result, as the keyword rows arrive sorted by
    // asset key rather than in the order of the query.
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

// The caller holds mutex_, which also guards the masks. Each mask lasts for a number of fetches:
// with a count of 2 the old value shows in two fetches, and the third finds 0, clears the mask and
// shows the stored value. Every fetch that returns the asset uses one up, including those made
// through asset and thumbnail.
void PhotoLibrary::applyMasks(std::vector<Asset>& assets) {
    if (masked_.empty()) return;
    for (auto& asset : assets) {
        auto it = masked_.find(uuidOf(asset.localIdentifier));
        if (it == masked_.end()) continue;
        MaskedFields& m = it->second;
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
        // The entry goes once its last mask has ended; m refers into it and must not be used after
        // this.
        if (!m.maskTimeZone && !m.maskLive && !m.maskEdit) masked_.erase(it);
    }
}

std::int64_t PhotoLibrary::countAssets(const AssetQuery& query) {
    // Counts the distinct identifiers that were found. This comes before the lock, because
    // fetchAssets takes mutex_ itself.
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

fs::path PhotoLibrary::thumbnailFile(const std::string& uuid) const { return thumbnailPath(folder_, uuid); }

std::optional<fs::path> PhotoLibrary::thumbnail(const std::string& assetIdentifier) {
    if (!asset(assetIdentifier)) return std::nullopt; // purged, or never here
    fs::path file = thumbnailFile(uuidOf(assetIdentifier));
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    return file;
}

// The list form returns one entry per identifier asked for, so front exists here even for an
// unknown asset, whose list is empty.
std::vector<AssetResource> PhotoLibrary::resources(const std::string& assetIdentifier) {
    return std::move(resources(std::vector<std::string>{assetIdentifier}).front());
}

// The database names files inside the library. A damaged record that names one elsewhere (an
// absolute path, one leading out with "..") is read as its file missing from the asset's folder:
// nothing outside the library is ever read or written for it.
std::string PhotoLibrary::inLibrary(const std::string& stored, const std::string& identifier, const char* tier) const {
    const fs::path named(stored);
    // Whole path components are compared, so a name such as a..b.jpg is fine. files/U/a.jpg stays
    // as it is under the library folder, whereas /tmp/a.jpg or ../a.jpg becomes files/, the
    // asset's uuid and a.jpg.
    const bool inside = !stored.empty() && named.is_relative() &&
                        std::none_of(named.begin(), named.end(), [](const fs::path& part) { return part == ".."; });
    if (inside) return folder_.string() + "/" + stored;
    return (folder_ / tier / uuidOf(identifier) / named.filename()).string();
}

// Gives candidates by recorded size and does not look at the disk; equal size does not mean equal
// content. Hidden assets count, trashed ones do not.
std::vector<fs::path> PhotoLibrary::localFilesOfSizes(const std::set<std::int64_t>& sizes) {
    std::vector<fs::path> files;
    if (sizes.empty()) return files;
    std::lock_guard guard(mutex_);
    // One pass over the resources' rows, which is quick at any size of library; the assets' own
    // rows, with their keywords, are not read.
    Statement s = db_->prepare("SELECT r.size, r.local_path, a.uuid FROM resource r JOIN asset a ON a.pk = r.asset_pk "
                               "WHERE a.trashed IS NULL AND r.local_path IS NOT NULL AND r.size IS NOT NULL");
    while (s.step())
        if (sizes.contains(s.integer(0))) files.emplace_back(inLibrary(s.text(1), localIdentifier(s.text(2)), "files"));
    return files;
}

// The answer has one entry per identifier, at the same index, with the resources in ordinal order;
// unknown identifiers keep an empty entry. Both ways of reading below must hold to this.
std::vector<std::vector<AssetResource>> PhotoLibrary::resources(const std::vector<std::string>& identifiers) {
    std::lock_guard guard(mutex_);
    ReadTransaction snapshot(*db_);
    // The stored paths go through inLibrary, so no caller sees a path outside the library folder.
    // A NULL path leaves the field untouched.
    auto read = [&](const Statement& s, const std::string& identifier) {
        AssetResource r;
        r.assetIdentifier = identifier;
        r.ordinal = int(s.integer(0));
        r.type = int(s.integer(1));
        r.originalFilename = s.text(2);
        r.uniformTypeIdentifier = s.text(3);
        r.size = s.optionalInteger(4);
        if (!s.isNull(5)) r.localPath = inLibrary(s.text(5), identifier, "files");
        if (!s.isNull(6)) r.remotePath = inLibrary(s.text(6), identifier, "remote");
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
            // emplace keeps the first index of a uuid; later mentions are noted and get a copy of
            // the finished list at the end.
            auto [it, fresh] = wanted.emplace(uuidOf(identifiers[i]), i);
            if (!fresh) repeated.emplace_back(i, it->second);
        }
        Statement s = db_->prepare(std::string(columns) + "FROM resource r JOIN asset a ON a.pk = r.asset_pk ORDER BY r.asset_pk, r.ordinal");
        std::optional<std::size_t> current;
        std::string currentUuid;
        while (s.step()) {
            std::string uuid = s.text(7);
            // The rows are sorted by asset, so all rows of one asset come together and the map is
            // consulted once per asset, not once per resource.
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
        // Makes the prepared statement ready for the next identifier.
        s.reset();
    }
    return result;
}

// This and the three methods after it use a CollectionReader for the one call, on the shared
// connection and under its lock.
std::vector<AssetCollection> PhotoLibrary::topLevelCollections() {
    std::lock_guard guard(mutex_);
    return CollectionReader(*db_).topLevel();
}

std::vector<AssetCollection> PhotoLibrary::collectionsIn(const std::string& folderIdentifier) {
    std::lock_guard guard(mutex_);
    return CollectionReader(*db_).in(folderIdentifier);
}

std::vector<AssetCollection> PhotoLibrary::collections(const std::vector<std::string>& identifiers) {
    std::lock_guard guard(mutex_);
    return CollectionReader(*db_).byIdentifier(identifiers);
}

std::vector<AssetCollection> PhotoLibrary::albumsContaining(const std::string& assetIdentifier) {
    std::lock_guard guard(mutex_);
    return CollectionReader(*db_).albumsContaining(assetIdentifier);
}

// ---- writes ----------------------------------------------------------------------------------

void PhotoLibrary::performChanges(const std::function<void(LibraryChanges&)>& block) {
    LibraryChanges changes;
    // The block runs before any lock is taken, so it may read the library or take its time; if it
    // throws, nothing has been touched.
    block(changes);
    {
        std::lock_guard writer(writeMutex_);
        // The staged failures are asked for before the folder lock is taken and before anything is
        // written, so they leave the library as it was.
        if (auto reason = faults_.takeChangeFailure())
            throw LibraryError(LibraryError::Kind::changeFailed, *reason);
        if (!changes.deletions.empty() && faults_.takeDeletionDecline())
            throw LibraryError(LibraryError::Kind::declined, "The deletion was declined.");
        if (changes.isEmpty()) return;
        if (changes.creations.empty() && faults_.takeDiskFull()) throw LibraryError::diskFull(folder_);
        auto lock = WriteLock::take(folder_, lockWait);
        ChangeApplier applier(*db_, folder_, faults_, masked_);
        // Deferred, because recoverUnfinishedWrites needs mutex_ for itself and staging should
        // leave it to the readers; it is locked below just around database work.
        std::unique_lock connection(mutex_, std::defer_lock);
        try {
            // Its database write can run out of room like the change's own: the user hears the same.
            recoverUnfinishedWrites();
            // The files first, each folder listed as pending before it is written so a killed run
            // leaves nothing behind, and without the connection: the window reads on meanwhile.
            std::vector<ChangeApplier::StagedCreation> staged;
            if (!changes.creations.empty()) {
                connection.lock();
                // IMMEDIATE takes SQLite's write lock at the start, so a conflict with another
                // connection shows here and not in the middle of the work.
                db_->execute("BEGIN IMMEDIATE");
                Statement pending = db_->prepare("INSERT OR IGNORE INTO pending_folder(uuid) VALUES (?)");
                for (const auto& creation : changes.creations) pending.bind(1, creation.uuid).run();
                // Committed before any file is written: if the process dies while staging, the
                // next writer finds these uuids without an asset row and removes their folders.
                db_->execute("COMMIT");
                connection.unlock();
                staged = applier.stage(changes);
            }
            connection.lock();
            db_->execute("BEGIN IMMEDIATE");
            // The number the change log will give its next row, used as the number of the whole
            // change. With 41 as the last row it is 42, and rows 42, 43 and 44 of this change
            // would all carry 42. An empty log starts at 1.
            std::int64_t transaction = db_->queryInteger("SELECT COALESCE(MAX(seq), 0) FROM sqlite_sequence WHERE name = 'change_log'") + 1;
            applier.apply(changes, staged, transaction);
            Statement done = db_->prepare("DELETE FROM pending_folder WHERE uuid = ?");
            // In the same transaction as the asset rows, so a new folder is at each moment either
            // listed as pending or owned by an asset.
            for (const auto& creation : changes.creations) done.bind(1, creation.uuid).run();
            db_->execute("COMMIT");
        } catch (...) {
            // Staging fails without the connection, the database steps fail with it; the rollback
            // needs it in both cases. Some SQLite errors have already ended the transaction, and a
            // ROLLBACK would then fail itself.
            if (!connection.owns_lock()) connection.lock();
            if (!sqlite3_get_autocommit(db_->handle())) db_->execute("ROLLBACK");
            // Released because recoverUnfinishedWrites locks mutex_ again. After the rollback the
            // new uuids are pending without an owner, so this call removes their staged files.
            connection.unlock();
            try {
                recoverUnfinishedWrites();
            } catch (...) {
                // The next writer clears what is left.
            }
            // The inner catch is over, so the exception being handled is again the first one, and
            // that is what the user hears about.
            rethrowAsLibraryError(folder_);
        }
        // Own commits do not alter this number, but another program's may have since the last
        // look; the signal below announces those as well.
        dataVersion_ = db_->queryInteger("PRAGMA data_version");
    }
    // Outside the block that holds the locks, so an observer can fetch at once without waiting for
    // this thread.
    changed_.emit();
}

// Removes for good what was trashed at least age before now. Rows go first, in one transaction
// that also lists their folders as pending; the files follow through recoverUnfinishedWrites. In
// the other order, a failure could leave an asset whose files are already gone.
std::int64_t PhotoLibrary::purgeRecentlyDeleted(std::chrono::seconds age, TimePoint now) {
    std::vector<std::string> purged;
    {
        std::lock_guard writer(writeMutex_);
        auto lock = WriteLock::take(folder_, lockWait);
        std::unique_lock connection(mutex_, std::defer_lock);
        try {
            recoverUnfinishedWrites();
            connection.lock();
            db_->execute("BEGIN IMMEDIATE");
            Statement s = db_->prepare("SELECT uuid FROM asset WHERE trashed IS NOT NULL AND trashed <= ?");
            // The limit itself is included: with an age of 30 days, an asset trashed exactly 30
            // days ago is purged.
            s.bind(1, seconds(now - age));
            while (s.step()) {
                // A row altered by hand must not make the purge remove anything outside the library.
                if (isUuid(s.text(0))) purged.push_back(s.text(0));
                else
                    std::clog << "The photo library has a deleted item named \u201C" << s.text(0)
                              << "\u201D, which is not an item's name, so it was not purged.\n";
            }
            std::int64_t transaction = db_->queryInteger("SELECT COALESCE(MAX(seq), 0) FROM sqlite_sequence WHERE name = 'change_log'") + 1;
            Statement pending = db_->prepare("INSERT OR IGNORE INTO pending_folder(uuid) VALUES (?)");
            Statement remove = db_->prepare("DELETE FROM asset WHERE uuid = ?");
            ChangeApplier changes(*db_, folder_, faults_, masked_);
            for (const auto& uuid : purged) {
                // Listing the uuid while deleting its row turns the folder into an unowned one,
                // which is what the tidying looks for. Resource, keyword and membership rows go
                // with the asset through the cascading foreign keys.
                pending.bind(1, uuid).run();
                remove.bind(1, uuid).run();
                changes.log(transaction, objectAsset, localIdentifier(uuid), actionDelete);
            }
            // The change log keeps half a year; a token older than that asks for a new scan.
            Statement oldest = db_->prepare("SELECT MAX(seq) FROM change_log WHERE date < ?");
            oldest.bind(1, seconds(now - changeLogAge));
            // Pruning goes by sequence number up to the newest row that is too old, so the log
            // loses an unbroken beginning even if the clock was once set back and dates are out of
            // order.
            if (oldest.step() && !oldest.isNull(0)) {
                const std::int64_t through = oldest.integer(0);
                Statement prune = db_->prepare("DELETE FROM change_log WHERE seq <= ?");
                prune.bind(1, through).run();
                // changesSince compares tokens with this number: after pruning through 120, a
                // token at 120 still has all it needs from 121 on, while one at 119 has lost a
                // row.
                Statement mark = db_->prepare("INSERT OR REPLACE INTO meta(key, value) VALUES ('pruned_through', ?)");
                mark.bind(1, std::to_string(through)).run();
            }
            db_->execute("COMMIT");
        } catch (...) {
            if (!connection.owns_lock()) connection.lock();
            // The pending rows are undone with the deletions, so a failed purge leaves both the
            // assets and their files.
            if (!sqlite3_get_autocommit(db_->handle())) db_->execute("ROLLBACK");
            rethrowAsLibraryError(folder_);
        }
        // The rows are gone; the folders follow, and a run killed here (or a disk too full to note
        // it) is finished by the next writer.
        connection.unlock();
        try {
            recoverUnfinishedWrites();
        } catch (const SqliteError&) {
        }
        connection.lock();
        dataVersion_ = db_->queryInteger("PRAGMA data_version");
    }
    if (!purged.empty()) changed_.emit();
    return std::int64_t(purged.size());
}

namespace {

// A file the library's record names that is not there: the record is damaged or the file was removed.
LibraryError missingFile(const AssetResource& resource, const fs::path& file) {
    return LibraryError(LibraryError::Kind::damaged,
                        "The library's file of \u201C" + resource.originalFilename + "\u201D is missing: it should be at \u201C" +
                            file.string() + "\u201D. The library may be damaged; import the item into it again.");
}

} // namespace

// Returns a file inside the library, fetching the remote copy first if there is no local one.
// Locks are held for the entry in the pending list and again for placing the file and updating its
// row, but not during the copy, so a long download does not block other writers or reads.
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
        std::error_code missing;
        if (!fs::is_regular_file(resource.remotePath, missing)) throw missingFile(resource, resource.remotePath);
        const std::string uuid = uuidOf(resource.assetIdentifier);
        // The row stores the path relative to the library folder, so the library can be moved.
        const fs::path relative = fs::path("files") / uuid / fs::path(resource.remotePath).filename();
        const fs::path target = folder_ / relative;
        try {
            {
                // Listed as unfinished, so the temporary of a download killed half-way is found and
                // removed without walking the library.
                std::lock_guard writer(writeMutex_);
                auto lock = WriteLock::take(folder_, lockWait);
                std::lock_guard guard(mutex_);
                // If the copy fails or is cancelled, this row stays. The asset exists, so the next
                // tidying removes just abandoned temporaries and none of its finished files.
                db_->prepare("INSERT OR IGNORE INTO pending_folder(uuid) VALUES (?)").bind(1, uuid).run();
            }
            fs::create_directories(target.parent_path());
            SyncedCopy download(resource.remotePath, target, progress, stop);
            // The locks are taken anew in the same order as everywhere else, which keeps two
            // writers from waiting for each other.
            std::lock_guard writer(writeMutex_);
            auto lock = WriteLock::take(folder_, lockWait);
            download.place();
            // The folder entry is written to disk before the row names the file, so that after a
            // power cut the database does not point to a file whose name was lost.
            syncFolder(target.parent_path());
            std::lock_guard guard(mutex_);
            Statement s = db_->prepare(
                "UPDATE resource SET local_path = ? WHERE ordinal = ? AND asset_pk = (SELECT pk FROM asset WHERE uuid = ?)");
            s.bind(1, relative.string()).bind(2, resource.ordinal).bind(3, uuid).run();
            // After the row update: a run killed between the two leaves a listed folder that the
            // tidying merely takes off the list.
            db_->prepare("DELETE FROM pending_folder WHERE uuid = ?").bind(1, uuid).run();
        } catch (const CancelledError&) {
            throw;
        } catch (const LibraryError&) {
            throw;
        } catch (const std::exception& e) {
            if (isDiskFull(e)) throw LibraryError::diskFull(folder_);
            // Cancellations and worded errors have passed through above; what arrives here is told
            // as a failed download and not as a failed change.
            throw LibraryError(LibraryError::Kind::downloadFailed,
                               "Could not download “" + resource.originalFilename + "”: " + e.what() + ". Try again later.");
        }
        local = target;
    }
    std::error_code ec;
    // Checked for recorded local files too, as a row can outlive its file.
    if (!fs::is_regular_file(*local, ec)) throw missingFile(resource, *local);
    return *local;
}

void PhotoLibrary::writeResource(const AssetResource& resource, const fs::path& destination, Download download,
                                 const std::function<void(double)>& progress, std::stop_token stop) {
    copySynced(localResourceFile(resource, download, progress, std::move(stop)), destination);
    // A fault plan can ask for a copy that is one byte short: 1000 bytes become 999, and an empty
    // file stays empty.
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

// No value means that the token cannot be followed and the caller has to scan anew; an empty list
// means that nothing has happened since.
std::optional<std::vector<PersistentChange>> PhotoLibrary::changesSince(const ChangeToken& token) {
    std::lock_guard guard(mutex_);
    if (token.libraryUuid != uuid_) return std::nullopt;
    const std::int64_t last = db_->queryInteger("SELECT COALESCE(MAX(seq), 0) FROM sqlite_sequence WHERE name = 'change_log'");
    std::int64_t prunedThrough = 0;
    {
        Statement s = db_->prepare("SELECT value FROM meta WHERE key = 'pruned_through'");
        if (s.step()) prunedThrough = std::stoll(s.text(0));
    }
    // A token ahead of the log can come from a library since replaced by an older copy; one before
    // the pruned part would miss rows without notice.
    if (token.sequence > last || token.sequence < prunedThrough) return std::nullopt;
    std::vector<PersistentChange> result;
    Statement s = db_->prepare("SELECT seq, txn, object, identifier, action FROM change_log WHERE seq > ? ORDER BY seq");
    s.bind(1, token.sequence);
    // Change numbers start at 1, so -1 differs from the first row's and makes the first entry;
    // result.back() below therefore has something to refer to.
    std::int64_t currentTransaction = -1;
    while (s.step()) {
        if (s.integer(1) != currentTransaction) {
            result.emplace_back();
            currentTransaction = s.integer(1);
        }
        PersistentChange& change = result.back();
        // Overwritten by each row, so it ends as the last sequence of the change, from which a
        // caller can go on without repeating part of it.
        change.sequence = s.integer(0);
        const bool asset = s.integer(2) == objectAsset;
        auto& list = s.integer(4) == actionInsert ? (asset ? change.insertedAssets : change.insertedCollections)
                     : s.integer(4) == actionUpdate ? (asset ? change.updatedAssets : change.updatedCollections)
                                                    : (asset ? change.deletedAssets : change.deletedCollections);
        list.push_back(s.text(3));
    }
    return result;
}

// Connected before the polling starts, so the observer does not miss a change found on the first
// turn. Without observers no polling thread runs.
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
    // One thread serves all observers; the check and the start are both under mutex_, so two
    // simultaneous calls cannot start two.
    if (poller_.joinable()) return;
    poller_ = std::jthread([this](std::stop_token stop) {
        std::mutex waitMutex;
        std::condition_variable_any wake;
        while (!stop.stop_requested()) {
            std::chrono::milliseconds interval;
            {
                std::lock_guard guard(mutex_);
                // Read anew each turn, so a changed interval applies from the next wait on, not to
                // the one under way.
                interval = pollInterval_;
            }
            std::unique_lock lock(waitMutex);
            // The condition is constantly false, so the wait ends when the interval is over or as
            // soon as a stop is asked for; the destructor need not sit out the interval.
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
        // SQLite changes this number for a connection when another one has committed, and leaves
        // it alone for the connection's own commits. Comparing it costs far less than reading
        // rows.
        const std::int64_t version = db_->queryInteger("PRAGMA data_version");
        changed = version != dataVersion_;
        dataVersion_ = version;
    }
    // After the lock is released, since observers will want to fetch.
    if (changed) changed_.emit();
    return changed;
}

std::vector<std::string> PhotoLibrary::verifyIntegrity() {
    // No writer of this process between the rows and the files it compares.
    std::lock_guard writer(writeMutex_);
    // Held for the whole check, so reads through this object wait until it has gone through all
    // files.
    std::lock_guard guard(mutex_);
    return IntegrityCheck(*db_, folder_).problems();
}

} // namespace shrinkwell::photos
