#pragma once
// The SQLite database the convert command writes: one table of draws keyed by draw number.
//
//   CREATE TABLE draws (draw_number INTEGER PRIMARY KEY, date TEXT NOT NULL,
//                       time TEXT NOT NULL, extra_number INTEGER NOT NULL,
//                       n1 INTEGER NOT NULL, ..., n20 INTEGER NOT NULL);
//   CREATE INDEX draws_date ON draws (date);
//   PRAGMA user_version = 1;   -- DRAW_SCHEMA_VERSION
//
// Dates are "YYYY-MM-DD" and times "HH:MM", so that text order is time order. A database
// is opened in one write transaction (BEGIN IMMEDIATE), made when the file is missing,
// of zero length or a database without any object (table, index, view, trigger) and with
// user_version 0; any other without a table "draws", and one whose user_version is another,
// are refused. The name is always a path, never an SQLite URI ("file:x.db?mode=memory" is a
// file of that name). A draw number the table holds already is left as it is (the record
// file is appended to, never rewritten, so the row held is the same draw). Nothing is
// written unless commit() succeeds; the destructor rolls back what was not committed.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "quality/draw_convert.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kl8 {

inline constexpr int DRAW_SCHEMA_VERSION = 1;

class DrawDatabase {
   public:
    DrawDatabase();
    ~DrawDatabase();
    DrawDatabase(const DrawDatabase&) = delete;
    DrawDatabase& operator=(const DrawDatabase&) = delete;

    // Opens (or makes) the database and begins the transaction. Empty on success, else why.
    [[nodiscard]] std::string open(const std::filesystem::path& path);
    // Inserts row unless its draw number is held; date is its "YYYY-MM-DD". Empty on
    // success, else why (the transaction is then to be abandoned).
    [[nodiscard]] std::string add(const DrawRow& row, std::string_view date, bool& added);
    // Commits the transaction. Empty on success, else why (nothing was written).
    [[nodiscard]] std::string commit();

   private:
    struct Closer {
        void operator()(sqlite3* db) const;
        void operator()(sqlite3_stmt* statement) const;
    };
    std::string exec(const char* sql);
    std::string error_text() const;
    std::unique_ptr<sqlite3, Closer> db_;
    std::unique_ptr<sqlite3_stmt, Closer> insert_;
    bool in_transaction_ = false;
    bool index_after_rows_ = false;
};

}  // namespace kl8
