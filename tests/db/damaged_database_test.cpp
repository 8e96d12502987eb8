// A database that start-up cannot use: only a damaged file is offered to be kept aside (a file
// that reads fine stays the user's to fix, as before), the offer names the dated file it would
// become, and keeping it aside moves it, with its log, without replacing or deleting anything.
#include "db/damaged_database.h"
#include "db/sql_plugin.h"

#include "db/raw_query.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace zorvek::sql {
namespace {

using zorvek::dbtest::column;
using zorvek::dbtest::query;
using zorvek::dbtest::TempDir;

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// A database as a first start leaves it, with a conversation in it and its log folded in.
std::filesystem::path good_database(const std::filesystem::path& dir) {
  EXPECT_EQ(SqlPlugin(dir).open_and_migrate(), std::nullopt);
  const auto file = dir / "zorvek.db";
  query(file, "INSERT INTO conversations VALUES ('c1', 'kept', 1, 1)");
  query(file, "PRAGMA wal_checkpoint(TRUNCATE)");
  return file;
}

// The ways a file gets damaged (with what SQLite says of it), and changes that leave it readable.
struct Damage {
  const char* what;
  void (*apply)(const std::filesystem::path& file);
  const char* damage;  // nullptr: readable
};

const Damage kDamages[] = {
    {"truncated to a third", [](const auto& f) { std::filesystem::resize_file(f, std::filesystem::file_size(f) / 3); },
     "database disk image is malformed"},
    {"overwritten with notes", [](const auto& f) { write_file(f, std::string(4096, 'n')); }, "file is not a database"},
    {"a page in the middle overwritten",
     [](const auto& f) {
       std::string bytes = slurp(f);
       for (std::size_t i = 4096 + 16; i < 4096 * 3 && i < bytes.size(); ++i) bytes[i] = '\xA5';
       write_file(f, bytes);
     },
     "database disk image is malformed"},
    {"left as it was", [](const auto&) {}, nullptr},
    {"a migration of a newer program recorded",
     [](const auto& f) {
       query(f,
             "INSERT INTO _zorvek_migrations (version, description, success, checksum, execution_time) "
             "VALUES (3, 'newer', TRUE, X'00', 1)");
       query(f, "PRAGMA wal_checkpoint(TRUNCATE)");
     },
     nullptr},
    {"emptied (an empty file is an empty database)", [](const auto& f) { write_file(f, ""); }, nullptr},
};

TEST(DamagedDatabase, OnlyAFileSqliteCannotReadIsDamaged) {
  for (const auto& d : kDamages) {
    SCOPED_TRACE(d.what);
    TempDir tmp;
    const auto file = good_database(tmp.path());
    d.apply(file);
    EXPECT_EQ(damage_in(file), d.damage ? std::optional<std::string>(d.damage) : std::nullopt);
  }
  TempDir empty;
  EXPECT_EQ(damage_in(empty.path() / "zorvek.db"), std::nullopt);  // no file: nothing to keep aside
  EXPECT_FALSE(std::filesystem::exists(empty.path() / "zorvek.db"));
}

TEST(DamagedDatabase, TheKeptNameIsDatedAndNeverTaken) {
  TempDir tmp;
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  const auto file = tmp.path() / "zorvek.db";
  const auto when = std::chrono::sys_days{std::chrono::year{2026} / 1 / 2} + std::chrono::hours{10} +
                    std::chrono::minutes{11} + std::chrono::seconds{12};
  EXPECT_EQ(kept_name(file, when), tmp.path() / "zorvek.damaged-2026-01-02-101112.db");
  write_file(tmp.path() / "zorvek.damaged-2026-01-02-101112.db", "earlier");
  write_file(tmp.path() / "zorvek.damaged-2026-01-02-101112-2.db", "earlier");
  EXPECT_EQ(kept_name(file, when), tmp.path() / "zorvek.damaged-2026-01-02-101112-3.db");
}

TEST(DamagedDatabase, KeepingAsideMovesTheFileAndItsLogAndNeverReplacesAnything) {
  TempDir tmp;
  const auto file = tmp.path() / "zorvek.db";
  write_file(file, "main");
  write_file(tmp.path() / "zorvek.db-wal", "log");
  write_file(tmp.path() / "zorvek.db-shm", "index");
  const auto kept = tmp.path() / "zorvek.damaged-x.db";
  EXPECT_EQ(keep_aside(file, kept), std::nullopt);
  EXPECT_EQ(slurp(kept), "main");
  EXPECT_EQ(slurp(tmp.path() / "zorvek.damaged-x.db-wal"), "log");
  EXPECT_EQ(slurp(tmp.path() / "zorvek.damaged-x.db-shm"), "index");
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "zorvek.db-wal"));

  write_file(file, "second");
  const auto error = keep_aside(file, kept);
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("File exists"), std::string::npos) << *error;
  EXPECT_EQ(slurp(file), "second");
  EXPECT_EQ(slurp(kept), "main");
}

// Start-up asks only about a damaged file; the answer decides whether it is kept aside for a
// new database or left exactly as it was.
TEST(DamagedDatabase, StartUpOffersToKeepOnlyADamagedFileAside) {
  for (const auto& d : kDamages) {
    for (const bool keep : {true, false}) {
      SCOPED_TRACE(std::string(d.what) + (keep ? ", kept aside" : ", refused"));
      TempDir tmp;
      const auto file = good_database(tmp.path());
      d.apply(file);
      const std::string before = slurp(file);
      std::vector<DamagedDatabase> asked;
      SqlPlugin plugin(tmp.path(), app_migrations().first(d.damage ? 2 : 1));
      const auto error = plugin.open_and_migrate([&](const DamagedDatabase& damaged) {
        asked.push_back(damaged);
        return keep;
      });
      if (!d.damage) {
        // A readable file is not asked about: it opens, or start-up stops as before (a
        // migration unknown to this program), leaving it as it was.
        EXPECT_TRUE(asked.empty());
        if (error) {
          EXPECT_TRUE(slurp(file) == before);
        }
        continue;
      }
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked[0].file, file);
      EXPECT_EQ(asked[0].kept.parent_path(), tmp.path());
      EXPECT_TRUE(asked[0].kept.filename().string().starts_with("zorvek.damaged-"));
      EXPECT_EQ(asked[0].damage, d.damage);
      EXPECT_FALSE(asked[0].error.empty());
      if (!keep) {
        EXPECT_EQ(error, asked[0].error);
        EXPECT_TRUE(slurp(file) == before);
        EXPECT_FALSE(std::filesystem::exists(asked[0].kept));
        continue;
      }
      EXPECT_EQ(error, std::nullopt);
      EXPECT_TRUE(slurp(asked[0].kept) == before);
      EXPECT_EQ(column(file, "SELECT count(*) FROM conversations"), std::vector<std::string>{"0"});
      EXPECT_EQ(column(file, "SELECT count(*) FROM _zorvek_migrations"), std::vector<std::string>{"2"});
    }
  }
}

// A damaged file in a home that takes no writes, or on a full disk: keeping it aside could not
// give a new database, so start-up stops with its error, as for any other failure, without
// asking, and the file stays as it was. Each home is a small file system of its own, mounted in
// a mount namespace of a child process (where that cannot be done, the test is skipped).
TEST(DamagedDatabase, AReadOnlyHomeOrAFullDiskKeepsTheRefusal) {
  TempDir tmp;
  enum : int { kRefusedUntouched = 0, kCannotMount = 77, kAsked = 1, kOpened = 2, kChanged = 3 };
  for (const bool read_only : {true, false}) {
    SCOPED_TRACE(read_only ? "a read-only home" : "a full disk");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const std::filesystem::path home = tmp.path() / "home";
      std::filesystem::create_directories(home);
      if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          ::mount("tmpfs", home.c_str(), "tmpfs", 0, "size=512k") != 0)
        ::_exit(kCannotMount);
      write_file(home / "zorvek.db", std::string(4096, 'n'));  // damaged whatever the home allows
      const std::string before = slurp(home / "zorvek.db");
      if (read_only) {
        if (::mount(nullptr, home.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) ::_exit(kCannotMount);
      } else {
        std::ofstream(home / "filler", std::ios::binary) << std::string(1 << 20, 'x');  // stops at the disk's end
      }
      bool asked = false;
      const auto error = SqlPlugin(home).open_and_migrate([&](const DamagedDatabase&) { return asked = true; });
      if (asked) ::_exit(kAsked);
      if (!error) ::_exit(kOpened);
      ::_exit(slurp(home / "zorvek.db") == before ? kRefusedUntouched : kChanged);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kCannotMount) GTEST_SKIP() << "no mount namespace for a file system of its own";
    EXPECT_EQ(WEXITSTATUS(status), kRefusedUntouched);
  }
}

}  // namespace
}  // namespace zorvek::sql
