#pragma once
// The tables of library.db, made once when a library is created and checked at every open.
#include <filesystem>

namespace shrinkwell::photos {

class SqliteDatabase;

namespace LibrarySchema {

inline constexpr const char* databaseName = "library.db";
// Marks our libraries in the database header ("SWPL"); any other value is a foreign database.
inline constexpr int applicationId = 0x5357504C;
inline constexpr int version = 1;

// Writes library.db into `folder` whole: made under a temporary name, then renamed.
void createDatabase(const std::filesystem::path& folder);
// Throws LibraryError (foreign, damaged) unless the database is a library this version reads;
// sets the connection's settings.
void check(SqliteDatabase& db, const std::filesystem::path& folder);

} // namespace LibrarySchema
} // namespace shrinkwell::photos
