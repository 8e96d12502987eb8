// The SQL commands as the web UI calls them: values bound, answers shaped for the page, what is
// refused, and how the windows' connections keep apart.
#include "db/plugin_fixture.h"

#include <gmock/gmock.h>

#include <thread>
#include <vector>

namespace zorvek::sql {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Each test starts from the fixture's migrated database with the main window already loaded, so
// the schema's tables and triggers are present.
class SqlCommands : public zorvek::dbtest::PluginTest {};

// Binds one value of each JSON kind and reads it back: true comes back as integer 1, null as SQL
// null, an object as its compact JSON text, and the blob literal as an array of its bytes, here 0,
// 255 and 16.
TEST_F(SqlCommands, WritesAndReadsBackEveryValueKind) {
  ok(execute("CREATE TABLE kinds (i INTEGER, r REAL, t TEXT, n TEXT, b BLOB, flag INTEGER, j TEXT, big INTEGER)"));
  // The blob is a literal rather than a bound value, so seven values fill seven placeholders; big
  // holds the smallest 64-bit signed integer, the low edge of what SQLite stores.
  Json r = ok(execute("INSERT INTO kinds VALUES (?, ?, ?, ?, x'00ff10', ?, ?, ?)",
                      Json::parse(R"([1700000000000, 2.5, "héllo \"q\" 'x'", null, true, {"a": [1, 2]},
                                      -9223372036854775808])")));
  // The table has no declared key, so lastInsertId is the implicit rowid, 1 for the first row.
  EXPECT_EQ(r, Json::parse(R"({"rowsAffected": 1, "lastInsertId": 1})"));
  EXPECT_EQ(ok(select("SELECT * FROM kinds")), Json::parse(R"([{"i": 1700000000000, "r": 2.5,
      "t": "héllo \"q\" 'x'", "n": null, "b": [0, 255, 16], "flag": 1, "j": "{\"a\":[1,2]}",
      "big": -9223372036854775808}])"));
  // Column order as selected, aliases as names.
  Json row = ok(select("SELECT t AS z, i AS a FROM kinds"))[0];
  // Only the first key is checked: the row object keeps selection order, so z comes before a even
  // though a sorts first.
  EXPECT_EQ(row.begin().key(), "z");
  // A query that matches no row answers an empty array, not null or an error.
  EXPECT_EQ(ok(select("SELECT * FROM kinds WHERE i = ?", Json::parse("[2]"))), Json::array());
}

// The cases run in order on the same rows: the first update touches both conversations, and
// deleting c1 counts 1 although messages m1 and m2 go with it.
TEST_F(SqlCommands, RowsAffectedCountsOnlyTheStatementsOwnRows) {
  ok(execute("INSERT INTO conversations VALUES ('c1', 'a', 1, 1), ('c2', 'b', 1, 1)"));
  ok(execute("INSERT INTO messages (id, conversation_id, role, content, timestamp) VALUES ('m1', 'c1', 'user', '', 1)"));
  struct Case {
    const char* query;
    std::int64_t rows;
  } cases[] = {
      {"UPDATE conversations SET title = 'x'", 2},
      {"UPDATE conversations SET title = 'y' WHERE id = 'none'", 0},
      // The insert trigger updates a conversation row: not this statement's own.
      {"INSERT INTO messages (id, conversation_id, role, content, timestamp) VALUES ('m2', 'c1', 'user', '', 2)", 1},
      // Rows removed by the cascade are not counted either.
      {"DELETE FROM conversations WHERE id = 'c1'", 1},
      // After a write, statements that write nothing must not repeat its count.
      {"CREATE TABLE other (x)", 0},
      {"SELECT * FROM conversations", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(ok(execute(c.query))["rowsAffected"], c.rows);
  }
}

// Each window has its own connection, and ids start at 1 in the fresh table, so main's insert gets
// 1 and the dashboard's gets 2.
TEST_F(SqlCommands, LastInsertIdIsTheWindowsOwn) {
  ASSERT_TRUE(load("dashboard").ok());
  EXPECT_EQ(ok(execute("INSERT INTO system_prompts (name, prompt) VALUES ('a', 'x')"))["lastInsertId"], 1);
  EXPECT_EQ(ok(execute("INSERT INTO system_prompts (name, prompt) VALUES ('b', 'x')", Json::array(),
                       "dashboard"))["lastInsertId"],
            2);
  // An update in main keeps reporting main's last insert, not dashboard's.
  EXPECT_EQ(ok(execute("UPDATE system_prompts SET prompt = 'y' WHERE id = 1"))["lastInsertId"], 1);
}

// Every case goes through both execute and select, since both commands must refuse it before
// anything runs.
TEST_F(SqlCommands, RefusesWhatItMustNotRun) {
  struct Case {
    const char* query;
    Json values;
    const char* error;
  } cases[] = {
      {"SELECT 1; SELECT 2", Json::array(), "Only one SQL statement can be run per call"},
      {"DELETE FROM messages; DROP TABLE conversations", Json::array(), "Only one SQL statement can be run per call"},
      {"SELECT 1; garbage", Json::array(), "Only one SQL statement can be run per call"},
      {"", Json::array(), "The query holds no SQL statement"},
      {"-- only a comment", Json::array(), "The query holds no SQL statement"},
      {"SELECT ?, ?", Json::parse("[1]"), "The statement takes 2 value(s) but 1 were given"},
      {"SELECT 1", Json::parse("[1]"), "The statement takes 0 value(s) but 1 were given"},
      {"SELECT ?", Json::parse("[18446744073709551615]"), "Cannot bind value 1: the integer is too large for SQLite"},
      {"ATTACH DATABASE '/tmp/zorvek-other.db' AS other", Json::array(), "authoriz"},
      {"VACUUM INTO '/tmp/zorvek-copy.db'", Json::array(), "authoriz"},
      {"SELECT load_extension('/tmp/zorvek-ext.so')", Json::array(), "authoriz"},
      {"SELEC 1", Json::array(), "syntax error"},
  };
  // A query with a second statement is refused even when that statement is garbage; the authorizer
  // cases match only the stem authoriz, so the check does not hang on the message's exact wording.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    for (const char* command : {"execute", "select"}) {
      Reply r = plugin.handle(command, {{"db", "sqlite:zorvek.db"}, {"query", c.query}, {"values", c.values}}, "main");
      ASSERT_FALSE(r.ok()) << command;
      EXPECT_THAT(r.error(), HasSubstr(c.error)) << command;
    }
  }
  // The refused ATTACH and VACUUM INTO must not have created their target files either.
  EXPECT_FALSE(std::filesystem::exists("/tmp/zorvek-other.db"));
  EXPECT_FALSE(std::filesystem::exists("/tmp/zorvek-copy.db"));
  // A trailing ";" or comment is still one statement.
  EXPECT_EQ(ok(select("SELECT 1 AS one; -- done")), Json::parse(R"([{"one": 1}])"));
  // Values travel as values: text that looks like SQL stays text.
  ok(execute("INSERT INTO conversations VALUES (?, ?, 1, 1)", Json::parse(R"(["x'); DROP TABLE messages; --", "t"])")));
  // The id comes back unchanged, so the quote and semicolon were bound as data, never joined into
  // the statement.
  EXPECT_EQ(ok(select("SELECT id FROM conversations")), Json::parse(R"([{"id": "x'); DROP TABLE messages; --"}])"));
}

// Errors are compared in full, so their wording is what the web UI sees. Any database name but
// sqlite:zorvek.db is refused, including a relative path that climbs out of the directory.
TEST_F(SqlCommands, ArgumentAndLoadErrors) {
  struct Case {
    const char* command;
    Json args;
    const char* window;
    const char* error;
  } cases[] = {
      {"execute", Json::parse(R"({"db": "sqlite:zorvek.db"})"), "main",
       "invalid args `query` for command `plugin:sql|execute`: command plugin:sql|execute missing required key query"},
      {"select", Json::parse(R"({"db": "sqlite:zorvek.db", "query": 5})"), "main",
       "invalid args `query` for command `plugin:sql|select`: invalid type: integer `5`, expected a string"},
      {"select", Json::parse(R"({"db": "sqlite:zorvek.db", "query": "SELECT ?", "values": "1"})"), "main",
       "invalid args `values` for command `plugin:sql|select`: invalid type: string \"1\", expected a sequence"},
      {"load", Json::object(), "main",
       "invalid args `db` for command `plugin:sql|load`: command plugin:sql|load missing required key db"},
      {"load", Json::parse(R"({"db": "sqlite:../../etc/other.db"})"), "main",
       "Database sqlite:../../etc/other.db cannot be loaded: only sqlite:zorvek.db is available"},
      {"execute", Json::parse(R"({"db": "sqlite:zorvek.db", "query": "SELECT 1"})"), "never-loaded",
       "Database sqlite:zorvek.db is not loaded"},
      {"select", Json::parse(R"({"db": "sqlite:other.db", "query": "SELECT 1"})"), "main",
       "Database sqlite:other.db is not loaded"},
      {"drop", Json::object(), "main", "Command plugin:sql|drop not found"},
  };
  // A window that was never loaded and a database name that was never loaded both answer not
  // loaded.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    Reply r = plugin.handle(c.command, c.args, c.window);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
  }
}

// Without the fixture, load runs before open_and_migrate: it fails with not open, then succeeds
// once the database is migrated, answering with the name it loaded.
TEST(SqlCommandsBeforeStartup, LoadWaitsForTheMigratedDatabase) {
  zorvek::dbtest::TempDir dir;
  SqlPlugin plugin(dir.path());
  Reply r = plugin.handle("load", {{"db", "sqlite:zorvek.db"}}, "main");
  ASSERT_FALSE(r.ok());
  EXPECT_THAT(r.error(), HasSubstr("is not open"));
  ASSERT_EQ(plugin.open_and_migrate(), std::nullopt);
  r = plugin.handle("load", {{"db", "sqlite:zorvek.db"}}, "main");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value(), "sqlite:zorvek.db");
}

// BEGIN IMMEDIATE takes the write lock at once, so if close left the transaction open, the
// dashboard's insert below could not write.
TEST_F(SqlCommands, CloseEndsTheWindowsConnectionAndItsOpenTransaction) {
  ok(execute("BEGIN IMMEDIATE"));
  ok(execute("INSERT INTO conversations VALUES ('c1', 't', 1, 1)"));
  Reply closed = plugin.handle("close", {{"db", "sqlite:zorvek.db"}}, "main");
  ASSERT_TRUE(closed.ok());
  // close answers true when it ended a connection and false when the window had none, so a second
  // close does no harm.
  EXPECT_EQ(closed.value(), true);
  EXPECT_EQ(plugin.handle("close", {{"db", "sqlite:zorvek.db"}}, "main").value(), false);
  EXPECT_EQ(execute("SELECT 1").error(), "Database sqlite:zorvek.db is not loaded");

  // The uncommitted row is gone, and the write lock with it: another window writes at once.
  ASSERT_TRUE(load("dashboard").ok());
  EXPECT_EQ(ok(select("SELECT count(*) AS n FROM conversations", Json::array(), "dashboard")),
            Json::parse(R"([{"n": 0}])"));
  ok(execute("INSERT INTO conversations VALUES ('c2', 't', 1, 1)", Json::array(), "dashboard"));

  // The shell's notice of a destroyed window does the same.
  ok(execute("BEGIN IMMEDIATE", Json::array(), "dashboard"));
  // window_closed must end the dashboard's open transaction too, or main's insert below could not
  // take the write lock.
  plugin.window_closed("dashboard");
  ASSERT_TRUE(load("main").ok());
  ok(execute("INSERT INTO conversations VALUES ('c3', 't', 1, 1)"));
}

// One window's transaction is its own: another window neither sees its uncommitted rows nor
// has its own statements swept into it (and lost with a rollback).
TEST_F(SqlCommands, WindowsDoNotShareTransactions) {
  ASSERT_TRUE(load("dashboard").ok());
  ok(execute("BEGIN IMMEDIATE"));
  ok(execute("INSERT INTO conversations VALUES ('from-main', 't', 1, 1)"));
  EXPECT_EQ(ok(select("SELECT id FROM conversations", Json::array(), "dashboard")), Json::array());

  // The dashboard's write waits for main's transaction instead of joining it.
  std::thread dashboard([&] {
    // Runs on its own thread because the insert waits for main's write lock, and the ROLLBACK that
    // releases it has to come from this thread.
    ok(execute("INSERT INTO conversations VALUES ('from-dashboard', 't', 1, 1)", Json::array(), "dashboard"));
  });
  // The dashboard thread may or may not have started its insert by now; either way its row must
  // outlive this rollback.
  ok(execute("ROLLBACK"));
  dashboard.join();
  EXPECT_EQ(ok(select("SELECT id FROM conversations")), Json::parse(R"([{"id": "from-dashboard"}])"));
}

// Six threads share two windows, each inserting 50 rows; each reply's lastInsertId must be the row
// that very call inserted, not one that another call on the same window inserted meanwhile.
TEST_F(SqlCommands, ConcurrentCallsEachGetTheirOwnInsertId) {
  const std::vector<std::string> windows = {"main", "dashboard", "main", "dashboard", "main", "dashboard"};
  for (const auto& w : windows) ASSERT_TRUE(load(w).ok());
  std::vector<std::thread> threads;
  std::vector<std::vector<std::pair<std::string, Json>>> answers(windows.size());
  for (std::size_t t = 0; t < windows.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        const std::string name = "t" + std::to_string(t) + "-" + std::to_string(i);
        Reply r = execute("INSERT INTO system_prompts (name, prompt) VALUES (?, 'p')", Json::array({name}), windows[t]);
        // A failed call stores its error text in place of the id, so the check below reports it
        // rather than the thread asserting.
        answers[t].emplace_back(name, r.ok() ? r.value()["lastInsertId"] : Json(r.error()));
      }
    });
  }
  for (auto& th : threads) th.join();
  std::size_t checked = 0;
  for (const auto& list : answers) {
    for (const auto& [name, id] : list) {
      ASSERT_TRUE(id.is_number_integer()) << id;
      EXPECT_EQ(ok(select("SELECT name FROM system_prompts WHERE id = ?", Json::array({id}))),
                Json::array({{{"name", name}}}));
      ++checked;
    }
  }
  // Six threads of 50 calls each: all 300 answers must have been checked.
  EXPECT_EQ(checked, windows.size() * 50);
}

}  // namespace
}  // namespace zorvek::sql
