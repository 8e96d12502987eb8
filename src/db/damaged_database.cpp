/*
 * Tells a damaged database file apart and moves it aside without deleting anything. damage_in
 * opens the file read-only and runs SQLite's quick check. room_for_new_database asks whether the
 * folder takes writes and has 1 MiB free. kept_name finds a dated name not yet used, and
 * keep_aside renames the file and its -wal and -shm files, never over an existing one.
 */
#include "db/damaged_database.h"

#include "db/connection.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace zorvek::sql {

std::optional<std::string> damage_in(const std::filesystem::path& file) {
  sqlite3* raw = nullptr;
  // Opened read-only and without following a link, so inspecting never creates or changes the
  // file.
  const int opened = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr);
  DbHandle db(raw);
  if (opened != SQLITE_OK) return std::nullopt;
  // The quick check reads every page of every table and index: a truncated file or a broken
  // page shows here, a file that is no database already when the statement is prepared.
  sqlite3_stmt* statement = nullptr;
  // quick_check(1) reports at most one problem; an intact file answers with the single row "ok".
  int rc = sqlite3_prepare_v2(db.get(), "PRAGMA quick_check(1)", -1, &statement, nullptr);
  Statement check(statement);
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(check.get());
    if (rc == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
      if (text && std::strcmp(text, "ok") == 0) return std::nullopt;
      return std::string(sqlite3_errstr(SQLITE_CORRUPT));  // the check's own lines name pages and b-trees
    }
  }
  // Reached when the prepare or the step failed. Masking keeps the primary code:
  // SQLITE_CORRUPT_INDEX (779) & 0xff is 11, which is SQLITE_CORRUPT. A busy or I/O failure gives
  // nothing.
  const int code = sqlite3_errcode(db.get()) & 0xff;
  if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT) return std::string(sqlite3_errstr(code));
  return std::nullopt;
}

bool room_for_new_database(const std::filesystem::path& dir) {
  // A new database with its log takes well under this.
  constexpr unsigned long long kRoom = 1 << 20;
  struct statvfs fs {};
  if (::access(dir.c_str(), W_OK) != 0 || ::statvfs(dir.c_str(), &fs) != 0) return false;
  // Blocks free to unprivileged users times the fragment size: 256 blocks of 4096 bytes is exactly
  // 1 MiB, which passes.
  return static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize >= kRoom;
}

std::filesystem::path kept_name(const std::filesystem::path& file, std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&t, &local);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%d-%H%M%S", &local);
  const std::string stem = file.stem().string() + ".damaged-" + date;
  const std::string extension = file.extension().string();
  std::filesystem::path kept = file.parent_path() / (stem + extension);
  std::error_code ec;
  // symlink_status counts a dangling link as taken. An error reads as free, and keep_aside's
  // no-replace rename still refuses a name that is taken.
  for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(kept, ec)); ++n)
    kept = file.parent_path() / (stem + "-" + std::to_string(n) + extension);
  return kept;
}

namespace {

// Renames without ever replacing what is there.
std::optional<std::string> move_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  // With RENAME_NOREPLACE the kernel fails with EEXIST instead of overwriting, checking and
  // renaming in one step.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return std::nullopt;
  return std::string(std::strerror(errno));
}

bool present(const std::filesystem::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

}  // namespace

std::optional<std::string> keep_aside(const std::filesystem::path& file, const std::filesystem::path& kept) {
  if (auto error = move_file(file, kept))
    return "could not rename " + file.string() + " to " + kept.string() + ": " + *error;
  // A missing companion is skipped. A failure here stops with the database already moved, and any
  // later companion stays where it was.
  for (const char* suffix : {"-wal", "-shm"}) {
    const std::filesystem::path side = file.string() + suffix;
    if (!present(side)) continue;
    if (auto error = move_file(side, kept.string() + suffix))
      return "could not rename " + side.string() + " to " + kept.string() + suffix + " (the database itself is " +
             kept.string() + " now): " + *error;
  }
  return std::nullopt;
}

}  // namespace zorvek::sql
