#pragma once
// A thin owner of one SQLite connection and its prepared statements. Values only ever reach SQL as bound
// parameters; every failure raises std::runtime_error with SQLite's own message.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/bytes.h"

namespace zelvio::devserver {

class SqliteDatabase {
public:
    // Opens (or creates) `file` in WAL mode with full syncs, so an answered change survives a crash.
    explicit SqliteDatabase(const std::filesystem::path& file);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Runs fixed SQL text without parameters (schema, pragmas, BEGIN and COMMIT).
    void execute(const char* sql);
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

class SqliteStatement {
public:
    SqliteStatement(const SqliteDatabase& database, const char* sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Parameters count from 1, as in SQLite.
    void bind(int index, std::string_view text);
    void bind(int index, ByteView bytes);
    void bind(int index, std::int64_t value);
    // True while there is a row to read; false once the statement is done.
    bool step();

    std::int64_t integerAt(int column) const;
    Bytes bytesAt(int column) const;

private:
    [[noreturn]] void fail() const;

    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

// BEGIN IMMEDIATE now, ROLLBACK unless commit() ran: a change is whole or absent.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDatabase& database);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    void commit();

private:
    SqliteDatabase& database_;
    bool done_ = false;
};

}  // namespace zelvio::devserver
