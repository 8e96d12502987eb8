#include "db/statement_runner.h"

#include "lib/json_text.h"

#include "db/connection.h"

#include <limits>
#include <memory>
#include <string>

namespace zorvek::sql {
namespace {

struct Prepared {
  Statement statement;
  std::string error;
  bool locked = false;  // another connection held a lock SQLite needed to read the schema
};

// SQLITE_BUSY before the statement changed or returned anything: running it again later is
// safe. A WAL snapshot gone stale (SQLITE_BUSY_SNAPSHOT) is not: the caller's transaction must
// end first, so that one is an error.
bool retryable(sqlite3* db, int rc) {
  return (rc & 0xff) == SQLITE_BUSY && sqlite3_extended_errcode(db) != SQLITE_BUSY_SNAPSHOT;
}

// Exactly one statement: a second one after ";" is refused rather than silently dropped
// (sqlite3_prepare stops at the first) or run outside the caller's view.
Prepared prepare_single(sqlite3* db, std::string_view query) {
  if (query.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    return {nullptr, "The query is too long"};
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v2(db, query.data(), static_cast<int>(query.size()), &raw, &tail);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(raw);
    return {nullptr, last_error(db), retryable(db, rc)};
  }
  Statement statement(raw);
  if (!statement) return {nullptr, "The query holds no SQL statement"};

  const char* end = query.data() + query.size();
  if (tail && tail < end) {
    sqlite3_stmt* next = nullptr;
    int rc = sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail), &next, nullptr);
    Statement guard(next);
    if (rc != SQLITE_OK || next) return {nullptr, "Only one SQL statement can be run per call"};
  }
  return {std::move(statement), {}};
}

std::string bind_error(std::size_t position, const std::string& why) {
  return "Cannot bind value " + std::to_string(position) + ": " + why;
}

std::string bind_values(sqlite3* db, sqlite3_stmt* s, const Json& values) {
  if (!values.is_null() && !values.is_array()) return "The values must be an array";
  const std::size_t expected = static_cast<std::size_t>(sqlite3_bind_parameter_count(s));
  const std::size_t given = values.is_array() ? values.size() : 0;
  if (given != expected) {
    return "The statement takes " + std::to_string(expected) + " value(s) but " + std::to_string(given) + " were given";
  }
  for (std::size_t i = 0; i < given; ++i) {
    const Json& v = values[i];
    const int at = static_cast<int>(i + 1);
    int rc = SQLITE_OK;
    if (v.is_null()) {
      rc = sqlite3_bind_null(s, at);
    } else if (v.is_boolean()) {
      rc = sqlite3_bind_int(s, at, v.get<bool>() ? 1 : 0);
    } else if (v.is_number_integer() && v.is_number_unsigned()) {
      const auto u = v.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return bind_error(i + 1, "the integer is too large for SQLite");
      }
      rc = sqlite3_bind_int64(s, at, static_cast<std::int64_t>(u));
    } else if (v.is_number_integer()) {
      rc = sqlite3_bind_int64(s, at, v.get<std::int64_t>());
    } else if (v.is_number_float()) {
      rc = sqlite3_bind_double(s, at, v.get<double>());
    } else if (v.is_string()) {
      const auto& text = v.get_ref<const std::string&>();
      rc = sqlite3_bind_text64(s, at, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else {
      const std::string text = v.dump();
      rc = sqlite3_bind_text64(s, at, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    if (rc != SQLITE_OK) return bind_error(i + 1, last_error(db));
  }
  return {};
}

std::string too_large_text() {
  return "The result is larger than " + std::to_string(kMaxReplyBytes >> 20) +
         " MiB: select fewer rows or columns, or read it in parts";
}

// The connection's error, in words for the page where SQLite's would puzzle.
std::string step_error(sqlite3* db, int rc) {
  if ((rc & 0xff) == SQLITE_INTERRUPT) return "The statement ran too long and was stopped";
  return last_error(db);
}

void append_column(std::string& out, sqlite3_stmt* s, int i) {
  switch (sqlite3_column_type(s, i)) {
    case SQLITE_INTEGER: return json_text::append_integer(out, sqlite3_column_int64(s, i));
    case SQLITE_FLOAT: return json_text::append_double(out, sqlite3_column_double(s, i));
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
      return json_text::append_string(out, {text, static_cast<std::size_t>(sqlite3_column_bytes(s, i))});
    }
    case SQLITE_BLOB: {
      // A blob reads as the list of its bytes.
      const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(s, i));
      const int size = sqlite3_column_bytes(s, i);
      out += '[';
      for (int k = 0; k < size; ++k) {
        if (k > 0) out += ',';
        json_text::append_integer(out, bytes[k]);
      }
      out += ']';
      return;
    }
    default: out += "null";
  }
}

// A statement prepared with its values bound, or what the caller answers when that failed.
struct Bound {
  Statement statement;
  bool writes = false;
  std::optional<RunOutcome> failed;
};

Bound prepare_and_bind(sqlite3* db, std::string_view query, const Json& values) {
  Prepared p = prepare_single(db, query);
  if (p.locked) return {nullptr, false, RunOutcome{}};
  if (!p.statement) return {nullptr, false, RunOutcome{Reply::failure(p.error)}};
  const bool writes = !sqlite3_stmt_readonly(p.statement.get());
  if (std::string err = bind_values(db, p.statement.get(), values); !err.empty()) {
    return {nullptr, writes, RunOutcome{Reply::failure(err), writes}};
  }
  return {std::move(p.statement), writes, std::nullopt};
}

}  // namespace

RunOutcome execute_statement(sqlite3* db, std::string_view query, const Json& values) {
  Bound bound = prepare_and_bind(db, query, values);
  if (bound.failed) return std::move(*bound.failed);
  sqlite3_stmt* s = bound.statement.get();
  const bool writes = bound.writes;

  const sqlite3_int64 before = sqlite3_total_changes64(db);
  bool stepped = false;
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) stepped = true;
  if (rc != SQLITE_DONE) {
    if (!stepped && retryable(db, rc)) return {std::nullopt, writes};
    return {Reply::failure(step_error(db, rc)), writes};
  }
  // sqlite3_changes64 keeps the count of the last INSERT/UPDATE/DELETE, which would be stale
  // after any other statement; it is this statement's own only when the total moved.
  const sqlite3_int64 affected = sqlite3_total_changes64(db) != before ? sqlite3_changes64(db) : 0;
  return {Reply::success(Json{{"rowsAffected", affected}, {"lastInsertId", sqlite3_last_insert_rowid(db)}}), writes};
}

RunOutcome select_rows(sqlite3* db, std::string_view query, const Json& values) {
  Bound bound = prepare_and_bind(db, query, values);
  if (bound.failed) return std::move(*bound.failed);
  sqlite3_stmt* s = bound.statement.get();
  const bool writes = bound.writes;

  // The rows are written as JSON text straight from the statement: listing thousands of rows
  // through a JSON value first would cost more than the query. A repeated column name
  // (SELECT a.id, b.id …) appears twice in the object; the page's JSON reader keeps the last, as
  // a JSON object built here would.
  const int columns = sqlite3_column_count(s);
  std::vector<std::string> keys;
  keys.reserve(static_cast<std::size_t>(columns));
  for (int i = 0; i < columns; ++i) {
    std::string key;
    json_text::append_string(key, sqlite3_column_name(s, i));
    key += ':';
    keys.push_back(std::move(key));
  }

  std::string out = "[";
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    if (out.size() > 1) out += ',';
    out += '{';
    for (int i = 0; i < columns; ++i) {
      if (i > 0) out += ',';
      out += keys[static_cast<std::size_t>(i)];
      append_column(out, s, i);
      if (out.size() > kMaxReplyBytes) return {Reply::failure(too_large_text()), writes};
    }
    out += '}';
  }
  if (rc != SQLITE_DONE) {
    if (out.size() == 1 && retryable(db, rc)) return {std::nullopt, writes};
    return {Reply::failure(step_error(db, rc)), writes};
  }
  out += ']';
  return {Reply::success_text(std::move(out)), writes};
}

}  // namespace zorvek::sql
