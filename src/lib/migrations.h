#pragma once
// The database's schema history: the numbered migrations the SQL layer applies at start-up.
// Their texts are bound by checksum to every database they were ever applied to, so a single
// changed byte (a trailing blank included) makes that database refuse to start.
#include <cstdint>
#include <span>
#include <string_view>

namespace zorvek {

struct Migration {
  std::int64_t version;
  std::string_view description;
  std::string_view sql;  // run whole: the trigger bodies hold ";" of their own
};

// The connection string the web UI and the start-up use for the one application database.
inline constexpr std::string_view kDatabaseUrl = "sqlite:zorvek.db";

// Every migration, by ascending version.
std::span<const Migration> app_migrations();

}  // namespace zorvek
