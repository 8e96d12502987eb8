#pragma once
// Where the application database lives: zorvek.db in the user's configuration directory.
#include "lib/app_identity.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace zorvek::sql {

inline constexpr const char* kDatabaseFile = "zorvek.db";

// $XDG_CONFIG_HOME/com.zorvek.desktop, or ~/.config/com.zorvek.desktop when XDG_CONFIG_HOME is
// unset, empty or relative (relative values are invalid for XDG and would depend on the cwd).
// The home directory is $HOME when absolute, else the user's entry in the password database.
// Empty when neither gives a place.
std::filesystem::path config_directory();

// Creates `dir` and any missing parent, each new one owner-only (0700). Existing directories
// are left as they are. An error text, or nothing on success.
std::optional<std::string> ensure_private_directory(const std::filesystem::path& dir);

// Creates the file owner-only (0600) when missing, so SQLite (and its -wal/-shm files, which
// copy the database's mode) never makes it readable by others. A symbolic link or anything
// but a regular file in its place is refused, never followed. An error text, or nothing.
std::optional<std::string> ensure_private_file(const std::filesystem::path& file);

}  // namespace zorvek::sql
