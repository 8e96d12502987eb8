// Opening and migrating the database at start-up, on real files in a fresh directory. Every
// error here is one that must stop the program before a window appears.
#include "db/connection.h"
#include "db/database_path.h"
#include "db/migrator.h"
#include "db/sql_plugin.h"

#include "db/raw_query.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <vector>

namespace zorvek::sql {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using zorvek::dbtest::column;
using zorvek::dbtest::query;
using zorvek::dbtest::Rows;
using zorvek::dbtest::TempDir;

// Keeps only the permission bits, dropping the file type, so files and directories compare against
// plain modes such as 0600; a failed stat records a test failure and yields 0.
mode_t mode_of(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Behaves as one program start: a fresh plugin with the application's migrations unless a test
// passes its own list, returning the error text or nullopt. The plugin ends with the call, so each
// call is a new start on the same directory.
std::optional<std::string> start(const std::filesystem::path& dir,
                                 std::span<const Migration> migrations = app_migrations()) {
  SqlPlugin plugin(dir, migrations);
  return plugin.open_and_migrate();
}

// Everything a start could change: the schema, the bookkeeping rows (with their times) and
// SQLite's own schema counter.
Rows snapshot(const std::filesystem::path& file) {
  // Schema rows, then each bookkeeping row, then a one-element row with the schema counter are
  // appended into one Rows, so a single equality compares them all in a fixed order.
  Rows all = query(file, "SELECT type, name, sql FROM sqlite_master ORDER BY type, name");
  for (auto& row : query(file, "SELECT * FROM _zorvek_migrations ORDER BY version")) all.push_back(row);
  all.push_back(column(file, "PRAGMA schema_version"));
  return all;
}

TEST(Startup, FirstStartCreatesPrivateFileWithSchemaAndBookkeeping) {
  TempDir tmp;
  const auto dir = tmp.path() / "config" / "com.zorvek.desktop";  // two missing levels
  ASSERT_EQ(start(dir), std::nullopt);

  const auto file = dir / "zorvek.db";
  // Both directories start creates are owner-only, the intermediate one as well, and the database
  // file is 0600.
  EXPECT_EQ(mode_of(dir), 0700u);
  EXPECT_EQ(mode_of(dir.parent_path()), 0700u);
  EXPECT_EQ(mode_of(file), 0600u);

  // Names starting sqlite_ are SQLite's internal tables; they and the bookkeeping table are left
  // out, leaving the three tables the migrations create.
  EXPECT_THAT(column(file,
                     "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"
                     " AND name != '_zorvek_migrations' ORDER BY name"),
              ElementsAre("conversations", "messages", "system_prompts"));
  // sql IS NOT NULL leaves out the indexes SQLite creates itself for PRIMARY KEY and UNIQUE
  // constraints, which have no CREATE text, so only the six declared ones remain.
  EXPECT_THAT(column(file, "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name"),
              ElementsAre("idx_conversations_updated_at", "idx_messages_conversation_id",
                          "idx_messages_conversation_role", "idx_messages_conversation_timestamp",
                          "idx_messages_timestamp", "idx_system_prompts_name"));
  EXPECT_THAT(column(file, "SELECT name FROM sqlite_master WHERE type = 'trigger' ORDER BY name"),
              ElementsAre("update_conversation_timestamp_on_message_insert",
                          "update_conversation_timestamp_on_message_update", "update_system_prompts_timestamp"));

  // A checksum length of 48 bytes is the size of a SHA-384 digest; execution_time >= 0 turns a
  // value that varies between runs into a fixed 1.
  EXPECT_EQ(query(file,
                  "SELECT version, description, success, length(checksum), execution_time >= 0"
                  " FROM _zorvek_migrations ORDER BY version"),
            (Rows{{"1", "create_system_prompts_table", "1", "48", "1"},
                  {"2", "create_chat_history_tables", "1", "48", "1"}}));
  // The journal mode is stored in the file, so even the helper's fresh connection reports wal.
  EXPECT_EQ(column(file, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
}

// The insert makes sure the write-ahead files are in use before their modes are checked; both must
// be 0600 like the database.
TEST(Startup, WriteAheadFilesAreOwnerOnlyToo) {
  TempDir tmp;
  SqlPlugin plugin(tmp.path());
  ASSERT_EQ(plugin.open_and_migrate(), std::nullopt);
  ASSERT_TRUE(plugin.handle("load", {{"db", "sqlite:zorvek.db"}}, "main").ok());
  ASSERT_TRUE(plugin
                  .handle("execute",
                          {{"db", "sqlite:zorvek.db"}, {"query", "INSERT INTO conversations VALUES ('c', 't', 1, 1)"}},
                          "main")
                  .ok());
  for (const char* suffix : {"-wal", "-shm"}) {
    EXPECT_EQ(mode_of(tmp.path() / (std::string("zorvek.db") + suffix)), 0600u) << suffix;
  }
}

TEST(Startup, StoredChecksumIsSha384OfTheText) {
  TempDir tmp;
  ASSERT_EQ(start(tmp.path()), std::nullopt);
  // Known digest of "abc" from FIPS 180-2, then the stored one against the text's own.
  auto abc = sha384("abc");
  // 97 characters hold 96 hex digits for the 48 bytes plus the terminator written by the last
  // snprintf.
  char hex[97];
  for (int i = 0; i < 48; ++i) std::snprintf(hex + 2 * i, 3, "%02x", abc[i]);
  EXPECT_EQ(std::string(hex),
            "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7");
  for (const Migration& m : app_migrations()) {
    auto digest = sha384(m.sql);
    std::string expected;
    for (unsigned char b : digest) {
      char two[3];
      // Uppercase here, because SQLite's hex() returns uppercase digits and the strings must
      // compare equal.
      std::snprintf(two, 3, "%02X", b);
      expected += two;
    }
    EXPECT_EQ(column(tmp.path() / "zorvek.db",
                     "SELECT hex(checksum) FROM _zorvek_migrations WHERE version = " + std::to_string(m.version)),
              std::vector<std::string>{expected});
  }
}

TEST(Startup, SecondStartChangesNothing) {
  TempDir tmp;
  ASSERT_EQ(start(tmp.path()), std::nullopt);
  const Rows before = snapshot(tmp.path() / "zorvek.db");
  // A second start must neither rerun a text nor rewrite a bookkeeping row or its time; any schema
  // change would also raise schema_version.
  ASSERT_EQ(start(tmp.path()), std::nullopt);
  EXPECT_EQ(snapshot(tmp.path() / "zorvek.db"), before);
}

TEST(Startup, ExistingDirectoryModeIsLeftAlone) {
  TempDir tmp;
  // A directory that already exists keeps its mode; only directories that start creates are made
  // 0700, while the new file is 0600 either way.
  std::filesystem::permissions(tmp.path(), std::filesystem::perms(0750));
  ASSERT_EQ(start(tmp.path()), std::nullopt);
  EXPECT_EQ(mode_of(tmp.path()), 0750u);
  EXPECT_EQ(mode_of(tmp.path() / "zorvek.db"), 0600u);
}

// One changed byte in either text, wherever it is, fails the next start naming that version.
TEST(Startup, ModifiedTextFailsNextStartNamingItsVersion) {
  struct Case {
    const char* what;
    std::size_t index;  // which migration to change
    std::string (*change)(std::string);
  };
  // find returns the start of the word, and timestamp has 9 letters, so erase removes just the
  // blank after it; UPDATE conversations is 20 characters, used the same way below.
  const Case cases[] = {
      {"trailing blank removed from text 1", 0, [](std::string s) { return s.erase(s.find("timestamp \n") + 9, 1); }},
      {"blank added at the end of text 1", 0, [](std::string s) { return s + " "; }},
      {"one letter changed in text 2", 1, [](std::string s) { return s.replace(s.find("conversations"), 1, "C"); }},
      {"trailing blank removed from text 2", 1,
       [](std::string s) { return s.erase(s.find("UPDATE conversations \n") + 20, 1); }},
      {"final line feed dropped from text 2", 1, [](std::string s) { return s.substr(0, s.size() - 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    ASSERT_EQ(start(tmp.path()), std::nullopt);

    // The list is copied so one text can change while the application's own migrations, used by
    // the first start, stay as they are.
    std::vector<Migration> changed(app_migrations().begin(), app_migrations().end());
    const std::string text = c.change(std::string(changed[c.index].sql));
    // Guards against a case whose change leaves the text equal, which would prove nothing.
    ASSERT_NE(text, changed[c.index].sql);
    changed[c.index].sql = text;
    const auto version = std::to_string(changed[c.index].version);
    // The database was migrated with the original texts, so the stored checksum for that version
    // no longer matches.
    EXPECT_EQ(start(tmp.path(), changed), "migration " + version + " was previously applied but has been modified");
  }
}

// first(1) keeps only migration 1, so the recorded row for version 2 has nothing to match, and
// start refuses rather than ignoring it.
TEST(Startup, UnknownAppliedVersionFails) {
  TempDir tmp;
  ASSERT_EQ(start(tmp.path()), std::nullopt);
  // A database written by a newer program: migration 2 applied, the program only knows 1.
  EXPECT_EQ(start(tmp.path(), app_migrations().first(1)),
            "migration 2 was previously applied but is missing in the resolved migrations");
}

TEST(Startup, RowMarkedNotSuccessfulFails) {
  TempDir tmp;
  ASSERT_EQ(start(tmp.path()), std::nullopt);
  // Written through the helper, bypassing the plugin; the error must name the version and also
  // tell how to recover.
  query(tmp.path() / "zorvek.db", "UPDATE _zorvek_migrations SET success = FALSE WHERE version = 2");
  auto err = start(tmp.path());
  ASSERT_TRUE(err.has_value());
  EXPECT_THAT(*err, HasSubstr("migration 2 is partially applied"));
  EXPECT_THAT(*err, HasSubstr("remove its row from _zorvek_migrations"));
}

TEST(Startup, FailingMigrationRollsBackAndIsRetriedNextStart) {
  TempDir tmp;
  std::vector<Migration> list(app_migrations().begin(), app_migrations().end());
  // The table is created, then the text fails: neither the table nor a row may remain.
  list.push_back({3, "broken", "CREATE TABLE extra (x INTEGER);\nINSERT INTO no_such_table VALUES (1);\n"});
  auto err = start(tmp.path(), list);
  ASSERT_TRUE(err.has_value());
  EXPECT_THAT(*err, HasSubstr("migration 3"));
  EXPECT_THAT(*err, HasSubstr("no such table: no_such_table"));

  const auto file = tmp.path() / "zorvek.db";
  EXPECT_THAT(column(file, "SELECT version FROM _zorvek_migrations ORDER BY version"), ElementsAre("1", "2"));
  EXPECT_TRUE(column(file, "SELECT name FROM sqlite_master WHERE name = 'extra'").empty());

  // With the text corrected, the next start applies 3 on top of 1 and 2: the failed attempt left
  // no row behind that would count as partially applied.
  list.back().sql = "CREATE TABLE extra (x INTEGER);\n";
  EXPECT_EQ(start(tmp.path(), list), std::nullopt);
  EXPECT_THAT(column(file, "SELECT version FROM _zorvek_migrations ORDER BY version"), ElementsAre("1", "2", "3"));
}

TEST(Startup, UnusableLocationFailsWithItsPath) {
  TempDir tmp;
  // A plain file where the configuration directory should be.
  const auto blocker = tmp.path() / "com.zorvek.desktop";
  // fopen then fclose leaves an empty plain file, so the directory start needs cannot be made
  // inside it, and the error must name that path.
  std::fclose(std::fopen(blocker.c_str(), "w"));
  auto err = start(blocker / "inner");
  ASSERT_TRUE(err.has_value());
  EXPECT_THAT(*err, HasSubstr(blocker.string()));

  // A database file that is not a database.
  TempDir garbage;
  {
    FILE* f = std::fopen((garbage.path() / "zorvek.db").c_str(), "w");
    // Any text without the SQLite header makes the engine report that the file is not a database
    // once it reads it.
    std::fputs("this is not an SQLite database, it is long enough to have a header page\n", f);
    std::fclose(f);
  }
  err = start(garbage.path());
  ASSERT_TRUE(err.has_value());
  EXPECT_THAT(*err, HasSubstr("file is not a database"));
}

// Whatever stands at zorvek.db other than a file of its own is refused, and left as it was: a
// symbolic link would make the program write (and create, world-readable) a file elsewhere.
TEST(Startup, RefusesADatabasePathThatIsNotAPlainFile) {
  struct Case {
    const char* what;
    void (*place)(const std::filesystem::path& db, const std::filesystem::path& elsewhere);
    const char* error;
  } cases[] = {
      {"a link to an existing file",
       [](const auto& db, const auto& elsewhere) {
         FILE* f = std::fopen(elsewhere.c_str(), "w");
         std::fputs("victim", f);
         std::fclose(f);
         // The six bytes and the 0640 mode are checked after start, showing the target was neither
         // written nor given the database's 0600.
         std::filesystem::permissions(elsewhere, std::filesystem::perms(0640));
         std::filesystem::create_symlink(elsewhere, db);
       },
       "is a symbolic link"},
      {"a link to nothing",
       [](const auto& db, const auto& elsewhere) { std::filesystem::create_symlink(elsewhere, db); },
       "is a symbolic link"},
      {"a link to a directory",
       [](const auto& db, const auto& elsewhere) {
         std::filesystem::create_directory(elsewhere);
         std::filesystem::create_symlink(elsewhere, db);
       },
       "is a symbolic link"},
      {"a directory", [](const auto& db, const auto&) { std::filesystem::create_directory(db); }, "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    const auto db = tmp.path() / "zorvek.db";
    const auto elsewhere = tmp.path() / "elsewhere";
    c.place(db, elsewhere);
    // Recorded before start, so each case compares against what it placed: whether the target
    // exists and whether zorvek.db is a link or a directory.
    const bool existed = std::filesystem::exists(elsewhere);
    const auto kind = std::filesystem::symlink_status(db).type();

    auto err = start(tmp.path());
    ASSERT_TRUE(err.has_value());
    EXPECT_THAT(*err, HasSubstr(c.error));
    EXPECT_THAT(*err, HasSubstr(db.string()));
    // Nothing was followed: the target is as it was, and nothing was created beside it.
    EXPECT_EQ(std::filesystem::symlink_status(db).type(), kind);
    EXPECT_EQ(std::filesystem::exists(elsewhere), existed);
    if (std::filesystem::is_regular_file(elsewhere)) {
      EXPECT_EQ(std::filesystem::file_size(elsewhere), 6u);
      EXPECT_EQ(mode_of(elsewhere), 0640u);
    }
    // No write-ahead log beside the refused path shows no connection was opened on it.
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / "zorvek.db-wal"));
  }
}

// A configuration directory reached through a link (dotfiles kept elsewhere) is the user's
// choice and works; only the database file itself must be our own.
TEST(Startup, ALinkedConfigurationDirectoryWorks) {
  TempDir tmp;
  std::filesystem::create_directory(tmp.path() / "real");
  std::filesystem::create_directory_symlink(tmp.path() / "real", tmp.path() / "linked");
  // Only the directory is reached through the link; the database file is created in the real
  // directory, as a plain file with mode 0600.
  ASSERT_EQ(start(tmp.path() / "linked"), std::nullopt);
  EXPECT_EQ(mode_of(tmp.path() / "real" / "zorvek.db"), 0600u);
}

// SQLite itself refuses to open through a link, should one appear after the check.
TEST(Startup, ConnectionsDoNotFollowALink) {
  TempDir tmp;
  ASSERT_EQ(start(tmp.path() / "real"), std::nullopt);
  std::filesystem::create_symlink(tmp.path() / "real" / "zorvek.db", tmp.path() / "link.db");
  // open_connection is called directly, skipping the path check that start makes, so the refusal
  // must come from the connection itself.
  auto opened = open_connection(tmp.path() / "link.db");
  ASSERT_TRUE(std::holds_alternative<std::string>(opened));
  EXPECT_THAT(std::get<std::string>(opened), HasSubstr("is a symbolic link"));
}

// The environment is process-wide, so both variables are saved first and restored at the end,
// whatever the cases set. An empty or relative XDG_CONFIG_HOME falls back to HOME/.config, and an
// absolute one wins even over a relative HOME.
TEST(ConfigDirectory, FollowsXdgConfigHomeElseHome) {
  const char* old_xdg = std::getenv("XDG_CONFIG_HOME");
  const char* old_home = std::getenv("HOME");
  // Copied into strings, because setenv may overwrite the memory that the pointers from getenv
  // refer to.
  const std::string saved_xdg = old_xdg ? old_xdg : "", saved_home = old_home ? old_home : "";

  struct Case {
    const char* xdg;  // nullptr: unset
    const char* home;
    const char* expected;
  } cases[] = {
      {"/x/conf", "/home/u", "/x/conf/com.zorvek.desktop"},
      {nullptr, "/home/u", "/home/u/.config/com.zorvek.desktop"},
      {"", "/home/u", "/home/u/.config/com.zorvek.desktop"},
      {"relative/conf", "/home/u", "/home/u/.config/com.zorvek.desktop"},
      // A relative HOME is ignored too: the password database's home directory is used.
      {nullptr, "relative-home", nullptr},
      {"/x/conf", "relative-home", "/x/conf/com.zorvek.desktop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
    if (c.xdg)
      setenv("XDG_CONFIG_HOME", c.xdg, 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", c.home, 1);
    const std::filesystem::path dir = config_directory();
    // With a relative HOME and no XDG variable the result depends on the account running the test,
    // so only its shape is checked: absolute or empty, and never built from the relative value.
    if (c.expected) {
      EXPECT_EQ(dir, std::filesystem::path(c.expected));
    } else {
      EXPECT_TRUE(dir.is_absolute() || dir.empty()) << dir;
      EXPECT_EQ(dir.string().find("relative-home"), std::string::npos) << dir;
    }
  }
  if (old_xdg)
    setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
  if (old_home)
    setenv("HOME", saved_home.c_str(), 1);
  else
    unsetenv("HOME");
}

}  // namespace
}  // namespace zorvek::sql
