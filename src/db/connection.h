#pragma once
// One SQLite connection to the application database, opened the way every part of the program
// relies on: foreign keys enforced (deleting a conversation deletes its messages), recursive
// triggers off (the system-prompt trigger updates its own table and would otherwise recurse).
//
// The pages send SQL text of their own, and the pages render model output, so that text is
// untrusted: on every connection SQL cannot attach other files, load extensions, reach the
// two-argument fts3_tokenizer() (it reads and writes raw pointers), create virtual tables, or
// change settings through PRAGMA (only the read-only PRAGMAs below answer), and SQLite's
// run-time limits are sized to the pages' own statements.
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

// The run-time limits of every connection. The pages' largest statement lists up to 500
// conversation ids ("… IN (?, ?, …)"); a stored value is a message or a conversation title,
// the largest a message whose attachments (images, base64) came from the old local storage.
struct Limits {
  static constexpr int kLength = 16 << 20;      // bytes of one string or blob
  static constexpr int kSqlLength = 100'000;    // bytes of one statement's text
  static constexpr int kColumns = 100;          // columns of a table, a result, an index
  static constexpr int kExpressionDepth = 100;  // nesting of one expression
  static constexpr int kVariables = 1000;       // "?" parameters of one statement
};

// How long one statement of the pages may run before it is stopped: their own take
// milliseconds, and an endless one (a recursive query without an end) would otherwise hold the
// window's connection, and with a write the other windows' writes, for ever.
inline constexpr std::chrono::milliseconds kStatementTimeLimit{10000};

// Starts the clock for the statements this thread runs on a page connection while the object
// lives: past `limit`, a running statement is interrupted.
class StatementClock {
 public:
  explicit StatementClock(std::chrono::milliseconds limit);
  ~StatementClock();
  StatementClock(const StatementClock&) = delete;
  StatementClock& operator=(const StatementClock&) = delete;
};

// Read-only PRAGMAs that SQL text may use: without an argument, "PRAGMA <name>" reads a
// setting; the schema ones take the name of a table or an index and only describe it.
inline constexpr const char* kReadablePragmas[] = {"foreign_keys", "recursive_triggers", "journal_mode",
                                                   "user_version"};
inline constexpr const char* kSchemaPragmas[] = {"table_info", "table_xinfo", "index_list", "index_info",
                                                 "foreign_key_list"};

// How long start-up waits for a lock held by another process (a second instance migrating).
inline constexpr std::chrono::milliseconds kStartupBusyTimeout{5000};

enum class Purpose {
  // A window's connection: a statement that finds the database locked fails at once with
  // SQLITE_BUSY, so the caller can wait for the lock without holding the connection; one that
  // runs past the limit of a StatementClock is interrupted (SQLITE_INTERRUPT).
  Pages,
  // Start-up: switches the file to WAL (a property of the file, read by every later
  // connection) and waits up to kStartupBusyTimeout for locks.
  Startup,
};

// Opens (creating when missing) the database file; a symbolic link in its place is refused
// rather than followed. The error text names the file.
std::variant<DbHandle, std::string> open_connection(const std::filesystem::path& file,
                                                    Purpose purpose = Purpose::Pages);

// The connection's current error message.
std::string last_error(sqlite3* db);

}  // namespace zorvek::sql
