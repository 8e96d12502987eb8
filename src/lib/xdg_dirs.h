#pragma once
// The user's base directories by the XDG rules. A variable that is unset, empty or relative is
// ignored (a relative one is invalid there, and would make the place depend on the working
// directory); GLib's own accessors take relative values as they are, so the program asks here.
#include <filesystem>
#include <vector>

namespace zorvek::xdg {

// $HOME when absolute, else the home directory of the user's password entry; empty when
// neither gives an absolute path.
std::filesystem::path home_directory();

// $<variable> when absolute, else <home>/<under_home>; empty without a home directory.
// For example ("XDG_DATA_HOME", ".local/share").
std::filesystem::path base_directory(const char* variable, const char* under_home);

inline std::filesystem::path config_home() { return base_directory("XDG_CONFIG_HOME", ".config"); }
inline std::filesystem::path data_home() { return base_directory("XDG_DATA_HOME", ".local/share"); }
inline std::filesystem::path cache_home() { return base_directory("XDG_CACHE_HOME", ".cache"); }
// The system's data folders, most important first: the absolute entries of $XDG_DATA_DIRS, or
// /usr/local/share and /usr/share when it gives none.
std::vector<std::filesystem::path> data_dirs();
// $XDG_RUNTIME_DIR when absolute, else empty: it has no place under home.
std::filesystem::path runtime_directory();

}  // namespace zorvek::xdg
