/*
 * Opens the application database and configures the connection before anyone uses it: extended
 * result codes, a busy timeout, foreign keys on, extension loading off, defensive mode on,
 * recursive triggers off, then the authorizer. Any failed step returns an error text naming the
 * file instead of the handle, and the handle closes on that early return.
 */
#include "shell/sql/connection.h"

#include <cstring>

namespace zorvek::sql {
namespace {

// Refuses ATTACH/DETACH (which, like VACUUM INTO, would let SQL text open or create any file)
// and the extension-loading function.
int authorize(void*, int action, const char*, const char* arg2, const char*, const char*) {
  switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
      return SQLITE_DENY;
    case SQLITE_FUNCTION:
      // For SQLITE_FUNCTION the function's name is the second argument.
      if (arg2 && sqlite3_stricmp(arg2, "load_extension") == 0) return SQLITE_DENY;
      return SQLITE_OK;
    default:
      return SQLITE_OK;
  }
}

// Reads the setting back through the last argument, so an option the library accepts but leaves
// unchanged still counts as a failure.
bool set_flag(sqlite3* db, int op, int value) {
  int now = -1;
  return sqlite3_db_config(db, op, value, &now) == SQLITE_OK && now == value;
}

}  // namespace

// A null handle means sqlite3_open_v2 could not even allocate a connection, so there is no message
// to read.
std::string last_error(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

std::variant<DbHandle, std::string> open_connection(const std::filesystem::path& file) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &raw,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  // Wrapped before `rc` is checked: a failed open can still return a handle that holds the error
  // message, and it must be closed too.
  DbHandle db(raw);
  if (rc != SQLITE_OK) {
    return "unable to open database file " + file.string() + ": " + last_error(db.get());
  }
  sqlite3_extended_result_codes(db.get(), 1);
  sqlite3_busy_timeout(db.get(), static_cast<int>(kBusyTimeout.count()));

  if (!set_flag(db.get(), SQLITE_DBCONFIG_ENABLE_FKEY, 1)) {
    return "unable to enable foreign keys on " + file.string();
  }
  if (!set_flag(db.get(), SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0) ||
      !set_flag(db.get(), SQLITE_DBCONFIG_DEFENSIVE, 1)) {
    return "unable to configure the connection to " + file.string();
  }
  char* err = nullptr;
  if (sqlite3_exec(db.get(), "PRAGMA recursive_triggers = OFF", nullptr, nullptr, &err) != SQLITE_OK) {
    std::string text = "unable to configure the connection to " + file.string() + ": " + (err ? err : "");
    sqlite3_free(err);
    return text;
  }
  sqlite3_set_authorizer(db.get(), authorize, nullptr);
  return db;
}

}  // namespace zorvek::sql
