#pragma once
// The database's own check plus the library's files against its rows: every resource's file exists
// with its recorded size, and every file under files/, remote/ and thumbnails/ belongs to a row.
// The caller holds the connection and keeps writers out for the call.
#include <filesystem>
#include <string>
#include <vector>

namespace shrinkwell::photos {

class SqliteDatabase;

class IntegrityCheck {
public:
    IntegrityCheck(SqliteDatabase& db, const std::filesystem::path& folder) : db_(db), folder_(folder) {}

    // One line per problem; empty when all is well.
    std::vector<std::string> problems();

private:
    SqliteDatabase& db_;
    const std::filesystem::path& folder_;
};

} // namespace shrinkwell::photos
