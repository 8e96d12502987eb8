/*
 * Finds and prepares the database location: the app's folder under the XDG config home, created
 * owner-only where missing, and the file itself, created as 0600 or checked to be a regular file
 * and not a link.
 */
#include "db/database_path.h"

#include "lib/xdg_dirs.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zorvek::sql {
namespace {

std::string errno_text(const char* what, const std::filesystem::path& p, int err) {
  return std::string(what) + " " + p.string() + ": " + std::strerror(err);
}

}  // namespace

std::filesystem::path config_directory() {
  std::filesystem::path base = xdg::config_home();
  if (base.empty()) return {};
  return base / kAppIdentifier;
}

std::optional<std::string> ensure_private_directory(const std::filesystem::path& dir) {
  if (dir.empty()) return "no configuration directory: neither XDG_CONFIG_HOME nor HOME is set";
  // Walk up to the first existing ancestor, then create downwards.
  std::vector<std::filesystem::path> missing;
  // Collects missing directories deepest first. For ~/.config/app with only ~ present, missing is
  // [app, .config], and the loop below creates .config, then app.
  for (std::filesystem::path p = dir; !p.empty(); p = p.parent_path()) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return "unable to create directory " + p.string() + ": not a directory";
      break;
    }
    // Any error but ENOENT, such as EACCES on a parent, stops before anything is created.
    if (errno != ENOENT) return errno_text("unable to create directory", p, errno);
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // EEXIST is accepted for a directory another process made in the meantime; the umask can still
    // narrow 0700.
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) {
      return errno_text("unable to create directory", *it, errno);
    }
  }
  return std::nullopt;
}

std::optional<std::string> ensure_private_file(const std::filesystem::path& file) {
  // O_EXCL never follows a symbolic link: a link (even one pointing nowhere) reads as EEXIST.
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return std::nullopt;
  }
  // EEXIST covers both an existing file and any link; lstat tells them apart without following the
  // link.
  if (errno != EEXIST) return errno_text("unable to create database file", file, errno);
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) return errno_text("unable to open database file", file, errno);
  if (S_ISLNK(st.st_mode)) return "unable to open database file " + file.string() + ": it is a symbolic link";
  if (!S_ISREG(st.st_mode)) return "unable to open database file " + file.string() + ": not a regular file";
  return std::nullopt;
}

}  // namespace zorvek::sql
