#pragma once
// A database file that start-up cannot use because the file itself is damaged (not a database,
// or pages that do not read back), told apart from the failures the file is not to blame for: a
// full disk, a read-only home, a lock, a migration changed or unknown to this program. Only a
// damaged file is offered to be kept aside, under a dated name beside it, for a new database to
// take its place; nothing is ever deleted.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace zorvek::sql {

// Why SQLite reads `file` as damaged, in SQLite's words ("file is not a database", "database
// disk image is malformed"): opened read-only on its own, it is not a database, or its pages do
// not pass SQLite's quick check. Nothing when it reads fine, and when it cannot be opened at all
// (a lock, a permission, a missing file).
std::optional<std::string> damage_in(const std::filesystem::path& file);

// Whether a new database can be made beside the damaged one: the folder takes writes (not a
// read-only home) and has room for one (not a full disk). When it cannot, keeping the damaged
// file aside would not help, and start-up stops with its error as it does for any other.
bool room_for_new_database(const std::filesystem::path& dir);

// The name the file is kept under, beside it: "zorvek.db" taken at 10:11:12 on 2 January 2026,
// local time, becomes "zorvek.damaged-2026-01-02-101112.db", with "-2", "-3"… added before the
// extension when that name is taken already.
std::filesystem::path kept_name(const std::filesystem::path& file, std::chrono::system_clock::time_point when);

// Renames the file to `kept`, with its write-ahead log and shared-memory files beside it under
// the same name (SQLite would otherwise replay an old log into the new database). Never replaces
// a file; the error text says what could not be moved.
std::optional<std::string> keep_aside(const std::filesystem::path& file, const std::filesystem::path& kept);

// What start-up tells the user about a damaged database.
struct DamagedDatabase {
  std::filesystem::path file;
  std::filesystem::path kept;  // the name it would be kept under
  std::string damage;          // what is wrong with it, in SQLite's words
  std::string error;           // why start-up could not use it
};

}  // namespace zorvek::sql
