// A database that start-up cannot use: only a damaged file is offered to be kept aside (a file
// that reads fine stays the user's to fix, as before), the offer names the dated file it would
// become, and keeping it aside moves it, with its log, without replacing or deleting anything.
#include "shell/sql/damaged_database.h"
#include "shell/sql/sql_plugin.h"

#include "db/raw_query.h"
#include "db/temp_dir.h"

#include <gtest/gtest.h>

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

// The ways a file gets damaged, and changes that leave it readable.
struct Damage {
  const char* what;
  void (*apply)(const std::filesystem::path& file);
  bool damaged;
};

const Damage kDamages[] = {
    {"truncated to a third",
     [](const auto& f) { std::filesystem::resize_file(f, std::filesystem::file_size(f) / 3); }, true},
    {"overwritten with notes", [](const auto& f) { write_file(f, std::string(4096, 'n')); }, true},
    {"a page in the middle overwritten",
     [](const auto& f) {
       std::string bytes = slurp(f);
       for (std::size_t i = 4096 + 16; i < 4096 * 3 && i < bytes.size(); ++i) bytes[i] = '\xA5';
       write_file(f, bytes);
     },
     true},
    {"left as it was", [](const auto&) {}, false},
    {"a migration of a newer program recorded",
     [](const auto& f) {
       query(f, "INSERT INTO _zorvek_migrations (version, description, success, checksum, execution_time) "
                "VALUES (3, 'newer', TRUE, X'00', 1)");
       query(f, "PRAGMA wal_checkpoint(TRUNCATE)");
     },
     false},
    {"emptied (an empty file is an empty database)", [](const auto& f) { write_file(f, ""); }, false},
};

TEST(DamagedDatabase, OnlyAFileSqliteCannotReadIsDamaged) {
  for (const auto& d : kDamages) {
    SCOPED_TRACE(d.what);
    TempDir tmp;
    const auto file = good_database(tmp.path());
    d.apply(file);
    EXPECT_EQ(is_damaged(file), d.damaged);
  }
  TempDir empty;
  EXPECT_FALSE(is_damaged(empty.path() / "zorvek.db"));  // no file: nothing to keep aside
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
      SqlPlugin plugin(tmp.path(), app_migrations().first(d.damaged ? 2 : 1));
      const auto error = plugin.open_and_migrate([&](const DamagedDatabase& damaged) {
        asked.push_back(damaged);
        return keep;
      });
      if (!d.damaged) {
        // A readable file is not asked about: it opens, or start-up stops as before (a
        // migration unknown to this program), leaving it as it was.
        EXPECT_TRUE(asked.empty());
        if (error) EXPECT_TRUE(slurp(file) == before);
        continue;
      }
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked[0].file, file);
      EXPECT_EQ(asked[0].kept.parent_path(), tmp.path());
      EXPECT_TRUE(asked[0].kept.filename().string().starts_with("zorvek.damaged-"));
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

}  // namespace
}  // namespace zorvek::sql
