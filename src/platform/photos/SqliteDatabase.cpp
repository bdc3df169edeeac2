/*
 * Turns failed SQLite calls into exceptions while preparing, binding, stepping and executing SQL
 * on one connection. A statement is bound, stepped row by row and read by column, then reset
 * before it is used again. checkSqlite reads the error's details from the connection, so it has to
 * run before another call replaces them.
 */
#include "platform/photos/SqliteDatabase.h"

#include <sqlite3.h>

namespace shrinkwell::photos {

void checkSqlite(sqlite3* db, int result) {
    if (result == SQLITE_OK || result == SQLITE_ROW || result == SQLITE_DONE) return;
    int extended = db ? sqlite3_extended_errcode(db) : result;
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(result);
    // The extended code is stored whole, and SqliteError::code() keeps its low byte: 517
    // (SQLITE_BUSY_SNAPSHOT) is reported as 5 (SQLITE_BUSY).
    throw SqliteError(extended ? extended : result, message);
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    checkSqlite(db_, sqlite3_prepare_v2(db_, sql.data(), int(sql.size()), &statement_, nullptr));
}

Statement::~Statement() { sqlite3_finalize(statement_); }

Statement::Statement(Statement&& other) noexcept : db_(other.db_), statement_(other.statement_) {
    other.statement_ = nullptr;
}

Statement& Statement::bind(int index, std::int64_t value) {
    checkSqlite(db_, sqlite3_bind_int64(statement_, index, value));
    return *this;
}

Statement& Statement::bind(int index, double value) {
    checkSqlite(db_, sqlite3_bind_double(statement_, index, value));
    return *this;
}

Statement& Statement::bind(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's string may go
    // away before the statement runs.
    checkSqlite(db_, sqlite3_bind_text(statement_, index, value.data(), int(value.size()), SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::bindNull(int index) {
    checkSqlite(db_, sqlite3_bind_null(statement_, index));
    return *this;
}

bool Statement::step() {
    int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) return false;
    // Resetting first keeps a failed statement from staying active on the connection. It reports
    // the same error again, so checkSqlite still finds the code and message.
    sqlite3_reset(statement_);
    checkSqlite(db_, result);
    return false;
}

void Statement::run() {
    while (step()) {
    }
    reset();
}

void Statement::reset() {
    sqlite3_reset(statement_);
    // Every parameter has to be bound again after this; one that is left out counts as NULL.
    sqlite3_clear_bindings(statement_);
}

bool Statement::isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(statement_, column); }
double Statement::real(int column) const { return sqlite3_column_double(statement_, column); }

std::string Statement::text(int column) const {
    // The text is fetched before its byte count because fetching may convert the value, and the
    // count must describe the converted form.
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return p ? std::string(p, std::size_t(sqlite3_column_bytes(statement_, column))) : std::string();
}

std::optional<std::int64_t> Statement::optionalInteger(int column) const {
    if (isNull(column)) return std::nullopt;
    return integer(column);
}
std::optional<double> Statement::optionalReal(int column) const {
    if (isNull(column)) return std::nullopt;
    return real(column);
}
std::optional<std::string> Statement::optionalText(int column) const {
    if (isNull(column)) return std::nullopt;
    return text(column);
}

SqliteDatabase::SqliteDatabase(const std::filesystem::path& file, Mode mode) {
    // Without SQLite's own mutex, callers must keep two threads from using this connection at
    // once.
    int flags = SQLITE_OPEN_NOMUTEX;
    flags |= mode == Mode::readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (mode == Mode::create) flags |= SQLITE_OPEN_CREATE;
    int result = sqlite3_open_v2(file.c_str(), &db_, flags, nullptr);
    if (result != SQLITE_OK) {
        // A failed open can still leave a handle, and the destructor will not run to close it. The
        // message is copied first because closing frees it.
        std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(result);
        sqlite3_close(db_);
        db_ = nullptr;
        throw SqliteError(result, message);
    }
    sqlite3_extended_result_codes(db_, 1);
    // Another process may hold the write lock for a moment: wait rather than fail at once.
    sqlite3_busy_timeout(db_, 5000);
}

SqliteDatabase::~SqliteDatabase() { sqlite3_close_v2(db_); }

void SqliteDatabase::execute(std::string_view sql) {
    std::string text(sql);
    char* error = nullptr;
    int result = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
    sqlite3_free(error);
    checkSqlite(db_, result);
}

std::int64_t SqliteDatabase::queryInteger(std::string_view sql) {
    Statement s = prepare(sql);
    return s.step() ? s.integer(0) : 0;
}

std::int64_t SqliteDatabase::lastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }

} // namespace shrinkwell::photos
