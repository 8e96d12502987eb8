#include "lib/xdg_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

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

std::filesystem::path runtime_directory() {
  if (const char* value = std::getenv("XDG_RUNTIME_DIR"); value && value[0] == '/') return value;
  return {};
}

}  // namespace zorvek::xdg
