#pragma once
// Runs one SQL statement from the web UI on a connection, with positional values bound (never
// pasted into the text), and shapes the answer as the page expects it.
#include "lib/reply.h"

#include <sqlite3.h>

#include <string_view>

namespace zorvek::sql {

// Values: a JSON array (or null for none), one per parameter of the statement, in order.
// null → NULL, true/false → 1/0, integers → INTEGER, other numbers → REAL, strings → TEXT,
// arrays and objects → their JSON text (SQLite's JSON functions read it).
//
// {"rowsAffected": n, "lastInsertId": id}. rowsAffected counts the rows the statement itself
// inserted, updated or deleted (0 for any other kind of statement; trigger writes not counted).
Reply execute_statement(sqlite3* db, std::string_view query, const Json& values);

// The rows as objects keyed by column name, in column order: INTEGER → integer, REAL →
// number, TEXT → string, NULL → null, BLOB → array of byte values.
Reply select_rows(sqlite3* db, std::string_view query, const Json& values);

}  // namespace zorvek::sql
