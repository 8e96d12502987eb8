#pragma once
// Runs one SQL statement from the web UI on a connection, with positional values bound (never
// pasted into the text), and shapes the answer as the page expects it.
#include "lib/reply.h"

#include <sqlite3.h>

#include <cstddef>
#include <optional>
#include <string_view>

namespace zorvek::sql {

// The most JSON text one select may answer with: the page turns the text into objects, and a
// blob's array of numbers costs far more there than here.
inline constexpr std::size_t kMaxReplyBytes = 64u << 20;

struct RunOutcome {
  // The answer; nothing when the database was locked by another connection before the
  // statement did anything, so it may be run again as it is.
  std::optional<Reply> reply;
  // The statement writes to the database, so it took (or asked for) the write lock.
  bool writes = false;
};

// Values: a JSON array (or null for none), one per parameter of the statement, in order.
// null → NULL, true/false → 1/0, integers → INTEGER, other numbers → REAL, strings → TEXT,
// arrays and objects → their JSON text (SQLite's JSON functions read it).
//
// {"rowsAffected": n, "lastInsertId": id}. rowsAffected counts the rows the statement itself
// inserted, updated or deleted (0 for any other kind of statement; trigger writes not counted).
RunOutcome execute_statement(sqlite3* db, std::string_view query, const Json& values);

// The rows as objects keyed by column name, in column order: INTEGER → integer, REAL →
// number, TEXT → string, NULL → null, BLOB → array of byte values. Refused when the answer
// would be longer than kMaxReplyBytes.
RunOutcome select_rows(sqlite3* db, std::string_view query, const Json& values);

}  // namespace zorvek::sql
