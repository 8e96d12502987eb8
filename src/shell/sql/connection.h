#pragma once
// One SQLite connection to the application database, opened the way every part of the program
// relies on: foreign keys enforced (deleting a conversation deletes its messages), recursive
// triggers off (the system-prompt trigger updates its own table and would otherwise recurse),
// a busy timeout so a writer waits for another window's transaction instead of failing at once,
// and no way for SQL text to attach other files or load extensions.
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>

namespace zorvek::sql {

struct CloseConnection {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DbHandle = std::unique_ptr<sqlite3, CloseConnection>;

struct FinalizeStatement {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// How long a statement waits for a lock held by another connection before it fails with
// "database is locked".
inline constexpr std::chrono::milliseconds kBusyTimeout{5000};

// Opens (creating when missing) the database file. The error text names the file.
std::variant<DbHandle, std::string> open_connection(const std::filesystem::path& file);

// The connection's current error message.
std::string last_error(sqlite3* db);

}  // namespace zorvek::sql
