/*
 * Builds a new library database under a temporary name and renames it when it is complete, and
 * decides at each open whether a database is one this code can read. The application id and the
 * version in the database header carry that decision: creation writes them in the same transaction
 * as the tables, and the check reads them before it applies the connection's settings.
 */
#include "platform/photos/LibrarySchema.h"

#include "platform/photos/LibraryError.h"
#include "platform/photos/SqliteDatabase.h"
#include "runtime/Uuid.h"

namespace fs = std::filesystem;

namespace shrinkwell::photos::LibrarySchema {

namespace {

// Dates are seconds since 1970 UTC; the identifiers of rows outside the file are UUIDs.
constexpr const char* tables = R"SQL(
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE asset(
  pk INTEGER PRIMARY KEY,
  uuid TEXT NOT NULL UNIQUE,
  media_type INTEGER NOT NULL,
  subtypes INTEGER NOT NULL DEFAULT 0,
  width INTEGER NOT NULL DEFAULT 0,
  height INTEGER NOT NULL DEFAULT 0,
  duration REAL NOT NULL DEFAULT 0,
  created REAL,
  modified REAL,
  tz_offset INTEGER,
  latitude REAL,
  longitude REAL,
  favorite INTEGER NOT NULL DEFAULT 0,
  hidden INTEGER NOT NULL DEFAULT 0,
  trashed REAL,
  rating INTEGER NOT NULL DEFAULT 0,
  title TEXT NOT NULL DEFAULT '',
  caption TEXT NOT NULL DEFAULT '',
  type_identifier TEXT NOT NULL DEFAULT '',
  playback_style INTEGER NOT NULL DEFAULT 1,
  has_adjustments INTEGER NOT NULL DEFAULT 0,
  live_state INTEGER NOT NULL DEFAULT 0,
  hdr_gain REAL,
  frame_rate REAL,
  content_identifier TEXT NOT NULL DEFAULT '',
  added REAL NOT NULL
);
CREATE INDEX asset_by_type_and_date ON asset(media_type, created);
CREATE INDEX asset_trashed ON asset(trashed) WHERE trashed IS NOT NULL;
CREATE TABLE resource(
  asset_pk INTEGER NOT NULL REFERENCES asset(pk) ON DELETE CASCADE,
  ordinal INTEGER NOT NULL,
  type INTEGER NOT NULL,
  original_filename TEXT NOT NULL,
  type_identifier TEXT NOT NULL,
  size INTEGER,
  local_path TEXT,
  remote_path TEXT,
  PRIMARY KEY(asset_pk, ordinal)
) WITHOUT ROWID;
CREATE TABLE keyword(
  asset_pk INTEGER NOT NULL REFERENCES asset(pk) ON DELETE CASCADE,
  ordinal INTEGER NOT NULL,
  word TEXT NOT NULL,
  PRIMARY KEY(asset_pk, ordinal)
) WITHOUT ROWID;
CREATE TABLE collection(
  pk INTEGER PRIMARY KEY,
  uuid TEXT NOT NULL UNIQUE,
  kind INTEGER NOT NULL,
  subtype INTEGER NOT NULL,
  title TEXT NOT NULL,
  parent_pk INTEGER REFERENCES collection(pk) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  can_add INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE membership(
  collection_pk INTEGER NOT NULL REFERENCES collection(pk) ON DELETE CASCADE,
  asset_pk INTEGER NOT NULL REFERENCES asset(pk) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  PRIMARY KEY(collection_pk, asset_pk)
) WITHOUT ROWID;
CREATE INDEX membership_by_asset ON membership(asset_pk);
CREATE TABLE change_log(
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  txn INTEGER NOT NULL,
  date REAL NOT NULL,
  object INTEGER NOT NULL,
  identifier TEXT NOT NULL,
  action INTEGER NOT NULL
);
CREATE TABLE pending_folder(uuid TEXT PRIMARY KEY);
)SQL";

// These settings belong to the connection and are not all kept in the file, so they are needed at
// every open. SQLite leaves foreign keys off by default; without them, deleting an asset would
// leave its resource, keyword and membership rows behind. The memory map covers up to 256 MiB.
void configure(SqliteDatabase& db) {
    db.execute("PRAGMA foreign_keys = ON; PRAGMA synchronous = NORMAL; PRAGMA mmap_size = 268435456;");
}

} // namespace

void createDatabase(const fs::path& folder) {
    const fs::path temporary = folder / "library.db.new";
    std::error_code ignored;
    // A creation cut short may have left these. A stale database would make CREATE TABLE fail, and
    // a stale journal could be applied to the new file, so the side files go too.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(temporary.string() + suffix, ignored);
    {
        // The inner block closes the connection before the rename: the write-ahead log is named
        // after the database file, and closing merges it into the database and removes it.
        SqliteDatabase db(temporary, SqliteDatabase::Mode::create);
        db.execute("PRAGMA journal_mode = DELETE");
        // Tables, uuid and header marks commit together, so no database exists that has tables but
        // no mark.
        db.execute("BEGIN");
        db.execute(tables);
        Statement meta = db.prepare("INSERT INTO meta(key, value) VALUES ('uuid', ?)");
        meta.bind(1, makeUuid()).run();
        db.execute("PRAGMA application_id = " + std::to_string(applicationId));
        db.execute("PRAGMA user_version = " + std::to_string(version));
        db.execute("COMMIT");
        // WAL lets readers (the app, `list`) go on while an import writes.
        db.execute("PRAGMA journal_mode = WAL");
    }
    fs::create_directories(folder / "files");
    fs::create_directories(folder / "remote");
    // Last, because the presence of library.db is what makes the folder a library. A run killed
    // earlier leaves only names that a second attempt accepts as free.
    fs::rename(temporary, folder / databaseName);
}

void check(SqliteDatabase& db, const fs::path& folder) {
    // Checked before the version, since a version number says nothing in a database of another
    // program.
    if (db.queryInteger("PRAGMA application_id") != applicationId) throw LibraryError::foreign(folder);
    // Equal or lower versions pass: with version 1, a database marked 2 is refused.
    if (db.queryInteger("PRAGMA user_version") > version)
        throw LibraryError(LibraryError::Kind::foreign, "The photo library “" + folder.string() +
                                                            "” was made by a newer version of Pressbloom. Update Pressbloom to open it.");
    configure(db);
}

} // namespace shrinkwell::photos::LibrarySchema
