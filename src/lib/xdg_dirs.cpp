/*
 * Resolves the XDG base directories from the environment, and falls back to the password entry for
 * the home directory. Each function accepts a value only when it starts with '/', and returns an
 * empty path when no candidate qualifies.
 */
#include "lib/xdg_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace zorvek::xdg {

std::filesystem::path home_directory() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') return pw->pw_dir;
  return {};
}

std::filesystem::path base_directory(const char* variable, const char* under_home) {
  if (const char* value = std::getenv(variable); value && value[0] == '/') return value;
  std::filesystem::path home = home_directory();
  if (home.empty()) return {};
  return home / under_home;
}

std::vector<std::filesystem::path> data_dirs() {
  std::vector<std::filesystem::path> out;
  // An unset variable skips the loop. A set one is split on ':', and each absolute entry is kept
  // in its order.
  if (const char* value = std::getenv("XDG_DATA_DIRS")) {
    std::string_view rest = value;
    while (!rest.empty()) {
      const auto colon = rest.find(':');
      const std::string_view entry = rest.substr(0, colon);
      // Empty and relative entries are dropped, so "/a::b:/c" yields /a and /c.
      if (!entry.empty() && entry.front() == '/') out.emplace_back(entry);
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
  }
  // The defaults apply both when the variable is unset and when none of its entries is absolute.
  if (out.empty()) out = {"/usr/local/share", "/usr/share"};
  return out;
}

std::filesystem::path runtime_directory() {
  if (const char* value = std::getenv("XDG_RUNTIME_DIR"); value && value[0] == '/') return value;
  return {};
}

}  // namespace zorvek::xdg
