#include "quality/draw_database.h"

#include <sqlite3.h>

#include "foundation/file_path.h"
#include "foundation/translate.h"

namespace kl8 {
namespace {

std::string create_table_sql() {
    std::string sql =
        "CREATE TABLE draws (draw_number INTEGER PRIMARY KEY, date TEXT NOT NULL, "
        "time TEXT NOT NULL, extra_number INTEGER NOT NULL";
    for (int i = 1; i <= DRAWN_NUMBERS; ++i) sql += ", n" + std::to_string(i) + " INTEGER NOT NULL";
    sql += ");\nPRAGMA user_version = " + std::to_string(DRAW_SCHEMA_VERSION) + ";";
    return sql;
}

constexpr const char* CREATE_INDEX_SQL = "CREATE INDEX IF NOT EXISTS draws_date ON draws (date)";

std::string insert_sql() {
    std::string sql = "INSERT OR IGNORE INTO draws VALUES (?";
    for (int i = 1; i < DRAW_COLUMNS; ++i) sql += ", ?";
    return sql + ")";
}

}  // namespace

void DrawDatabase::Closer::operator()(sqlite3* db) const { sqlite3_close_v2(db); }
void DrawDatabase::Closer::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

DrawDatabase::DrawDatabase() = default;

DrawDatabase::~DrawDatabase() {
    insert_.reset();
    if (db_ && in_transaction_) sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

std::string DrawDatabase::error_text() const {
    return db_ ? sqlite3_errmsg(db_.get()) : "out of memory";
}

std::string DrawDatabase::exec(const char* sql) {
    if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) return error_text();
    return {};
}

std::string DrawDatabase::open(const std::filesystem::path& path) {
    sqlite3* raw = nullptr;
    // A path, never a URI: Debian's SQLite is built to read every name that begins with
    // "file:" as one (SQLITE_USE_URI, whatever the open flags say), so "file:x.db?mode=memory"
    // would be a database in memory that is never written, and "file:NAME" another file than
    // the one the caller checked. A relative name given as "./NAME" begins otherwise and is
    // read as the path it is.
    const std::filesystem::path plain =
        path.is_absolute() ? path : std::filesystem::path(".") / path;
    // SQLite takes file names as UTF-8 on every platform. The connection is used by one
    // thread only: no mutex around each call (a tenth of the time of a large conversion).
    const int rc =
        sqlite3_open_v2(path_to_utf8(plain).c_str(), &raw,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    db_.reset(raw);
    if (rc != SQLITE_OK) return error_text();
    sqlite3_busy_timeout(db_.get(), 5000);
    if (std::string why = exec("BEGIN IMMEDIATE"); !why.empty()) return why;
    in_transaction_ = true;

    // The version and whether a table "draws" exists; reading them is the first read of the
    // file, where a file that is not a database is found out.
    sqlite3_stmt* raw_statement = nullptr;
    if (sqlite3_prepare_v2(db_.get(), "PRAGMA user_version", -1, &raw_statement, nullptr) !=
        SQLITE_OK) {
        return error_text();
    }
    std::unique_ptr<sqlite3_stmt, Closer> statement(raw_statement);
    if (sqlite3_step(statement.get()) != SQLITE_ROW) return error_text();
    const int version = sqlite3_column_int(statement.get(), 0);
    statement.reset();
    if (sqlite3_prepare_v2(db_.get(),
                           "SELECT count(*), count(CASE WHEN type = 'table' AND name = 'draws' "
                           "THEN 1 END) FROM sqlite_schema",
                           -1, &raw_statement, nullptr) != SQLITE_OK) {
        return error_text();
    }
    statement.reset(raw_statement);
    if (sqlite3_step(statement.get()) != SQLITE_ROW) return error_text();
    const bool has_objects = sqlite3_column_int(statement.get(), 0) > 0;
    const bool has_draws = sqlite3_column_int(statement.get(), 1) > 0;
    statement.reset();

    // Only a database without anything in it (a new or zero-length file) is made ours: any
    // other without our table is another program's, whatever its version says.
    if (version == 0 && !has_objects) {
        if (std::string why = exec(create_table_sql().c_str()); !why.empty()) return why;
        // A new table gets its index after its rows (commit() makes it): sorting the dates
        // once costs less than keeping the index through every insert.
        index_after_rows_ = true;
    } else if (!has_draws) {
        return _(
            "the database was not made by this program (it holds tables or views of its "
            "own and no table draws)");
    } else if (version != DRAW_SCHEMA_VERSION) {
        return format_message(
            _("the database was not made by this program (schema version %s; this program "
              "writes version %s)"),
            version, DRAW_SCHEMA_VERSION);
    }
    const std::string sql = insert_sql();
    if (sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &raw_statement, nullptr) != SQLITE_OK) {
        return error_text();
    }
    insert_.reset(raw_statement);
    return {};
}

std::string DrawDatabase::add(const DrawRow& row, std::string_view date, bool& added) {
    sqlite3_stmt* s = insert_.get();
    sqlite3_bind_int64(s, 1, row.draw_number);
    // Both texts outlive the step that reads them.
    sqlite3_bind_text(s, 2, date.data(), static_cast<int>(date.size()), SQLITE_STATIC);
    sqlite3_bind_text(s, 3, row.time, 5, SQLITE_STATIC);
    sqlite3_bind_int(s, 4, row.extra_number);
    for (int i = 0; i < DRAWN_NUMBERS; ++i) sqlite3_bind_int(s, 5 + i, row.numbers[i]);
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) return error_text();
    added = sqlite3_changes(db_.get()) > 0;
    return {};
}

std::string DrawDatabase::commit() {
    insert_.reset();
    if (index_after_rows_) {
        if (std::string why = exec(CREATE_INDEX_SQL); !why.empty()) return why;
    }
    if (std::string why = exec("COMMIT"); !why.empty()) return why;
    in_transaction_ = false;
    return {};
}

}  // namespace kl8
