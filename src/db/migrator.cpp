/*
 * Applies an ordered list of migrations once each and records every one in a bookkeeping table
 * with its SHA-384 checksum. apply_migrations refuses to go on when a row is marked failed, when
 * an applied version is absent from the list, or when an applied text's checksum differs. It then
 * runs each unapplied migration in list order through apply_one and stops at the first error.
 * apply_one runs the text and inserts its row in one transaction, then records the time taken.
 */
#include "db/migrator.h"

#include "db/connection.h"

#include <openssl/evp.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace zorvek::sql {
namespace {

// A failed prepare yields a null Statement; callers test it and read last_error.
Statement prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
  return Statement(s);
}

// Runs SQL text whole: sqlite3_exec walks every statement, trigger bodies included.
std::optional<std::string> exec(sqlite3* db, const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) == SQLITE_OK) return std::nullopt;
  std::string text = err ? err : last_error(db);
  sqlite3_free(err);
  return text;
}

std::string table() { return kMigrationTable; }

std::optional<std::string> create_bookkeeping(sqlite3* db) {
  // IF NOT EXISTS lets this run on every start and leaves an existing table and its rows
  // untouched.
  if (auto err = exec(db, "CREATE TABLE IF NOT EXISTS " + table() +
                              " (\n"
                              "    version BIGINT PRIMARY KEY,\n"
                              "    description TEXT NOT NULL,\n"
                              "    installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,\n"
                              "    success BOOLEAN NOT NULL,\n"
                              "    checksum BLOB NOT NULL,\n"
                              "    execution_time BIGINT NOT NULL\n"
                              ")")) {
    return "unable to create the migration table: " + *err;
  }
  return std::nullopt;
}

std::optional<std::string> apply_one(sqlite3* db, const Migration& m) {
  const auto started = std::chrono::steady_clock::now();
  // IMMEDIATE: a second instance starting at the same moment waits here instead of failing
  // half-way through the text.
  if (auto err = exec(db, "BEGIN IMMEDIATE"))
    return "while executing migration " + std::to_string(m.version) + ": " + *err;
  // Rolls back the migration's changes and its row together; an error from the rollback itself is
  // dropped.
  auto fail = [&](const std::string& why) -> std::optional<std::string> {
    exec(db, "ROLLBACK");
    return "while executing migration " + std::to_string(m.version) + ": " + why;
  };
  if (auto err = exec(db, std::string(m.sql))) return fail(*err);

  // The checksum covers the exact text, so changing any byte of an applied migration, whitespace
  // included, is later reported as modified.
  const auto digest = sha384(m.sql);
  Statement insert = prepare(db, "INSERT INTO " + table() +
                                     " (version, description, success, checksum, execution_time)"
                                     " VALUES (?, ?, TRUE, ?, -1)");
  if (!insert) return fail(last_error(db));
  sqlite3_bind_int64(insert.get(), 1, m.version);
  sqlite3_bind_text(insert.get(), 2, m.description.data(), static_cast<int>(m.description.size()), SQLITE_TRANSIENT);
  sqlite3_bind_blob(insert.get(), 3, digest.data(), static_cast<int>(digest.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(insert.get()) != SQLITE_DONE) return fail(last_error(db));
  insert.reset();
  if (auto err = exec(db, "COMMIT")) return fail(*err);

  // Measured from before BEGIN IMMEDIATE, so time spent waiting for another instance's lock is
  // included.
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started);
  Statement update = prepare(db, "UPDATE " + table() + " SET execution_time = ? WHERE version = ?");
  // The migration is committed by now. A failure here leaves its row with execution_time -1, and
  // the next run, finding the checksum matching, skips it.
  if (!update) return "while recording migration " + std::to_string(m.version) + ": " + last_error(db);
  sqlite3_bind_int64(update.get(), 1, elapsed.count());
  sqlite3_bind_int64(update.get(), 2, m.version);
  if (sqlite3_step(update.get()) != SQLITE_DONE) {
    return "while recording migration " + std::to_string(m.version) + ": " + last_error(db);
  }
  return std::nullopt;
}

}  // namespace

std::array<unsigned char, 48> sha384(std::string_view text) {
  std::array<unsigned char, 48> digest{};
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha384(), nullptr);
  return digest;
}

std::optional<std::string> apply_migrations(sqlite3* db, std::span<const Migration> migrations) {
  if (auto err = create_bookkeeping(db)) return err;

  // The lowest failed version is named; any failed row blocks every migration.
  Statement failed = prepare(db, "SELECT version FROM " + table() + " WHERE NOT success ORDER BY version LIMIT 1");
  if (!failed) return "unable to read the migration table: " + last_error(db);
  if (sqlite3_step(failed.get()) == SQLITE_ROW) {
    return "migration " + std::to_string(sqlite3_column_int64(failed.get(), 0)) +
           " is partially applied; fix the database by hand, then remove its row from " + table();
  }
  failed.reset();

  std::map<std::int64_t, std::vector<unsigned char>> applied;
  Statement read = prepare(db, "SELECT version, checksum FROM " + table() + " ORDER BY version");
  if (!read) return "unable to read the migration table: " + last_error(db);
  int rc;
  while ((rc = sqlite3_step(read.get())) == SQLITE_ROW) {
    const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(read.get(), 1));
    const int size = sqlite3_column_bytes(read.get(), 1);
    // The blob is copied because SQLite's pointer lasts only until the next step. An empty blob
    // gives an empty vector, which then never matches a digest.
    applied[sqlite3_column_int64(read.get(), 0)] = std::vector<unsigned char>(bytes, bytes + size);
  }
  if (rc != SQLITE_DONE) return "unable to read the migration table: " + last_error(db);
  read.reset();

  // Checked before anything is applied, so a database that has versions this list lacks is left
  // unchanged.
  for (const auto& [version, checksum] : applied) {
    bool known = false;
    for (const Migration& m : migrations) known = known || m.version == version;
    if (!known) {
      return "migration " + std::to_string(version) +
             " was previously applied but is missing in the resolved migrations";
    }
  }

  // A modified migration is found only when the loop reaches it, after any unapplied ones earlier
  // in the list have already been committed.
  for (const Migration& m : migrations) {
    if (auto it = applied.find(m.version); it != applied.end()) {
      const auto digest = sha384(m.sql);
      // Sizes are compared first, so a stored blob of another length never reaches memcmp.
      if (it->second.size() != digest.size() || std::memcmp(it->second.data(), digest.data(), digest.size()) != 0) {
        return "migration " + std::to_string(m.version) + " was previously applied but has been modified";
      }
      continue;
    }
    if (auto err = apply_one(db, m)) return err;
  }
  return std::nullopt;
}

}  // namespace zorvek::sql
