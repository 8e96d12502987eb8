#pragma once
// Brings a database up to the program's schema and proves that what was applied before is what
// the program still ships: each applied migration is recorded with the SHA-384 digest of its
// text, and a recorded version that is unknown, failed or differs stops the program.
#include "lib/migrations.h"

#include <sqlite3.h>

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zorvek::sql {

// The bookkeeping table, one row per applied migration.
inline constexpr const char* kMigrationTable = "_zorvek_migrations";

std::array<unsigned char, 48> sha384(std::string_view text);

// Applies every migration not yet recorded, each in its own transaction with its bookkeeping
// row. Returns the error that must stop start-up, or nothing.
std::optional<std::string> apply_migrations(sqlite3* db, std::span<const Migration> migrations);

}  // namespace zorvek::sql
