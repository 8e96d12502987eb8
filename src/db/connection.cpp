/*
 * Opens SQLite connections with a fixed set of protections, checks that each one took effect, and
 * returns an error text naming the file at the first that does not. Start-up connections also get
 * WAL and a busy timeout. Page connections get a progress handler that stops a statement once the
 * thread-local deadline set by a StatementClock has passed. The authorizer goes on last and from
 * then on rules every statement the connection prepares.
 */
#include "db/connection.h"

#include <cstring>
#include <optional>

namespace zorvek::sql {
namespace {

// Compared case-insensitively by named(), as SQLite function names are, so "LOAD_EXTENSION(…)" is
// refused too.
constexpr const char* kRefusedFunctions[] = {"load_extension", "fts3_tokenizer"};

bool named(const char* name, const auto& list) {
  if (!name) return false;
  for (const char* entry : list)
    if (sqlite3_stricmp(name, entry) == 0) return true;
  return false;
}

// SQLite calls this while preparing every statement, including the ones SQLite prepares for
// itself while a statement runs. For PRAGMA, arg1 is its name and arg2 its argument (null when
// it only reads); for SQLITE_FUNCTION, arg2 is the function's name.
int authorize(void*, int action, const char* arg1, const char* arg2, const char*, const char*) {
  switch (action) {
    case SQLITE_ATTACH:  // like VACUUM INTO, would let SQL text open or create any file
    case SQLITE_DETACH:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_VTABLE: return SQLITE_DENY;
    case SQLITE_FUNCTION:
      if (named(arg2, kRefusedFunctions)) return SQLITE_DENY;
      return SQLITE_OK;
    case SQLITE_PRAGMA:
      if (named(arg1, kSchemaPragmas)) return SQLITE_OK;
      if (!arg2 && named(arg1, kReadablePragmas)) return SQLITE_OK;
      return SQLITE_DENY;
    default: return SQLITE_OK;
  }
}

// Kept per thread, so a clock on one thread never interrupts statements on another; unset means no
// limit.
thread_local std::optional<std::chrono::steady_clock::time_point> statement_deadline;

// Called by SQLite every few thousand steps of a running statement; non-zero interrupts it.
int past_deadline(void*) {
  return statement_deadline && std::chrono::steady_clock::now() > *statement_deadline ? 1 : 0;
}

bool set_flag(sqlite3* db, int op, int value) {
  // Starts at -1, so a call that reports nothing reads as not set; it succeeds only when SQLite
  // reports the requested value.
  int now = -1;
  return sqlite3_db_config(db, op, value, &now) == SQLITE_OK && now == value;
}

bool set_limit(sqlite3* db, int id, int value) {
  // SQLite lowers a value above its compiled hard limit without saying so; reading back with -1,
  // which changes nothing, catches that.
  sqlite3_limit(db, id, value);
  return sqlite3_limit(db, id, -1) == value;
}

std::optional<std::string> exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK) return std::nullopt;
  std::string text = err ? err : last_error(db);
  sqlite3_free(err);
  return text;
}

std::optional<std::string> switch_to_wal(sqlite3* db) {
  sqlite3_stmt* raw = nullptr;
  // A failed prepare leaves `raw` null, so `mode` stays empty and the connection's error is
  // returned.
  sqlite3_prepare_v2(db, "PRAGMA journal_mode = WAL", -1, &raw, nullptr);
  Statement wal(raw);
  std::string mode;
  if (wal && sqlite3_step(wal.get()) == SQLITE_ROW) {
    // The row holds the journal mode in force after the request, so anything but "wal" means the
    // switch did not happen.
    mode = reinterpret_cast<const char*>(sqlite3_column_text(wal.get(), 0));
  }
  if (mode != "wal") return last_error(db);
  return std::nullopt;
}

}  // namespace

StatementClock::StatementClock(std::chrono::milliseconds limit) {
  statement_deadline = std::chrono::steady_clock::now() + limit;
}
StatementClock::~StatementClock() { statement_deadline.reset(); }

std::string last_error(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

std::variant<DbHandle, std::string> open_connection(const std::filesystem::path& file, Purpose purpose) {
  sqlite3* raw = nullptr;
  // NOMUTEX means the connection must be used by one thread at a time. NOFOLLOW makes a link fail
  // with SQLITE_CANTOPEN_SYMLINK.
  int rc = sqlite3_open_v2(file.c_str(), &raw,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                           nullptr);
  // Wrapped before rc is checked, because a failed open still returns a handle that must be
  // closed. The handle is null only when memory ran out, which last_error reports.
  DbHandle db(raw);
  if (rc != SQLITE_OK) {
    if (sqlite3_extended_errcode(db.get()) == SQLITE_CANTOPEN_SYMLINK)
      return "unable to open database file " + file.string() + ": it is a symbolic link";
    return "unable to open database file " + file.string() + ": " + last_error(db.get());
  }
  sqlite3_extended_result_codes(db.get(), 1);

  if (!set_flag(db.get(), SQLITE_DBCONFIG_ENABLE_FKEY, 1)) {
    return "unable to enable foreign keys on " + file.string();
  }
  const bool limited = set_limit(db.get(), SQLITE_LIMIT_LENGTH, Limits::kLength) &&
                       set_limit(db.get(), SQLITE_LIMIT_SQL_LENGTH, Limits::kSqlLength) &&
                       set_limit(db.get(), SQLITE_LIMIT_COLUMN, Limits::kColumns) &&
                       set_limit(db.get(), SQLITE_LIMIT_EXPR_DEPTH, Limits::kExpressionDepth) &&
                       set_limit(db.get(), SQLITE_LIMIT_VARIABLE_NUMBER, Limits::kVariables);
  if (!limited || !set_flag(db.get(), SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0) ||
      !set_flag(db.get(), SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0) ||
      !set_flag(db.get(), SQLITE_DBCONFIG_DEFENSIVE, 1)) {
    return "unable to configure the connection to " + file.string();
  }
  if (auto err = exec(db.get(), "PRAGMA recursive_triggers = OFF")) {
    return "unable to configure the connection to " + file.string() + ": " + *err;
  }
  if (purpose == Purpose::Startup) {
    sqlite3_busy_timeout(db.get(), static_cast<int>(kStartupBusyTimeout.count()));
    if (auto err = switch_to_wal(db.get())) return "unable to switch " + file.string() + " to WAL mode: " + *err;
  }
  // Runs every 10000 virtual machine steps; on a thread with no clock it never interrupts.
  if (purpose == Purpose::Pages) sqlite3_progress_handler(db.get(), 10000, past_deadline, nullptr);
  // Last: the settings above are PRAGMAs of our own, which SQL text may not repeat.
  sqlite3_set_authorizer(db.get(), authorize, nullptr);
  return db;
}

}  // namespace zorvek::sql
