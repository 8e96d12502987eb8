// SQL text from the pages is untrusted (the pages render model output): what it must not reach
// (raw pointers through fts3_tokenizer, virtual tables, settings, SQLite's limits), what the
// pages' own statements still do, the size of one answer, and how a window's writes behave
// while another window holds the write lock.
#include "db/plugin_fixture.h"
#include "db/connection.h"
#include "db/statement_runner.h"

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace zorvek::sql {
namespace {

using ::testing::AnyOf;
using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

std::string placeholders(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += i ? ",?" : "?";
  return out;
}

// 1+1+…+1, an expression tree `depth` levels deep.
std::string deep_expression(int depth) {
  std::string e = "SELECT 1";
  for (int i = 0; i < depth; ++i) e += "+1";
  return e;
}

class UntrustedSql : public zorvek::dbtest::PluginTest {};

TEST_F(UntrustedSql, RefusesWhatPageScriptMustNotReach) {
  const std::string evil_pointer = "X'4142434445464748'";
  struct Case {
    std::string query;
    Json values;
    std::vector<std::string> errors;  // one of them
  } cases[] = {
      // The pointer primitive: reading a library address, registering a chosen one, using it.
      {"SELECT fts3_tokenizer('simple')", Json::array(), {"not authorized"}},
      {"SELECT hex(fts3_tokenizer('evil', " + evil_pointer + "))", Json::array(), {"not authorized"}},
      {"SELECT fts3_tokenizer(?, ?)", Json::array({"evil", "ABCDEFGH"}), {"not authorized"}},
      {"CREATE VIRTUAL TABLE temp.t USING fts3(tokenize=evil)", Json::array(), {"not authorized"}},
      {"CREATE VIRTUAL TABLE t5 USING fts5(x)", Json::array(), {"not authorized"}},
      {"CREATE VIRTUAL TABLE r USING rtree(id, x0, x1)", Json::array(), {"not authorized"}},
      // Settings: process-wide, of the file, or of the connection.
      {"PRAGMA temp_store_directory = '/tmp'", Json::array(), {"not authorized"}},
      {"PRAGMA temp_store_directory", Json::array(), {"not authorized"}},
      {"PRAGMA journal_mode = DELETE", Json::array(), {"not authorized"}},
      {"PRAGMA main.journal_mode = MEMORY", Json::array(), {"not authorized"}},
      {"PRAGMA foreign_keys = OFF", Json::array(), {"not authorized"}},
      {"PRAGMA writable_schema = ON", Json::array(), {"not authorized"}},
      {"PRAGMA user_version = 7", Json::array(), {"not authorized"}},
      {"PRAGMA synchronous = OFF", Json::array(), {"not authorized"}},
      {"PRAGMA wal_checkpoint(TRUNCATE)", Json::array(), {"not authorized"}},
      {"SELECT * FROM pragma_wal_checkpoint", Json::array(), {"not authorized", "no such table"}},
      // Over the limits.
      {"SELECT '" + std::string(Limits::kSqlLength, 'a') + "'", Json::array(), {"too big", "too long"}},
      {"SELECT " + placeholders(Limits::kVariables + 1),
       Json(std::vector<int>(Limits::kVariables + 1, 1)),
       {"too many SQL variables"}},
      {deep_expression(Limits::kExpressionDepth + 1), Json::array(), {"Expression tree is too large"}},
      {"SELECT " + placeholders(Limits::kColumns + 1),
       Json(std::vector<int>(Limits::kColumns + 1, 1)),
       {"too many columns"}},
      {"SELECT zeroblob(50000000)", Json::array(), {"too big"}},
      {"SELECT length(?)", Json::array({std::string(Limits::kLength + 1, 'x')}), {"too big"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query.substr(0, 120));
    for (const char* command : {"execute", "select"}) {
      Reply r = plugin.handle(command, {{"db", "sqlite:zorvek.db"}, {"query", c.query}, {"values", c.values}}, "main");
      ASSERT_FALSE(r.ok()) << command;
      bool matched = false;
      for (const auto& e : c.errors) matched = matched || r.error().find(e) != std::string::npos;
      EXPECT_TRUE(matched) << command << ": " << r.error();
    }
  }
  // Nothing of it took effect.
  EXPECT_EQ(ok(select("PRAGMA journal_mode")), Json::parse(R"([{"journal_mode": "wal"}])"));
  EXPECT_EQ(ok(select("PRAGMA foreign_keys")), Json::parse(R"([{"foreign_keys": 1}])"));
  EXPECT_EQ(ok(select("PRAGMA user_version")), Json::parse(R"([{"user_version": 0}])"));
  EXPECT_EQ(ok(select("SELECT count(*) AS n FROM sqlite_schema WHERE name IN ('t', 't5', 'r')")),
            Json::parse(R"([{"n": 0}])"));
  EXPECT_EQ(ok(select("SELECT count(*) AS n FROM sqlite_temp_schema")), Json::parse(R"([{"n": 0}])"));
}

// The statements the pages send, at the sizes they reach, keep working under those rules.
TEST_F(UntrustedSql, ThePagesOwnStatementsStillWork) {
  std::vector<std::string> ids;
  for (int i = 0; i < 500; ++i) ids.push_back("conv_" + std::to_string(i) + "_abcdefghi");
  const std::string big(1 << 20, 'w');  // a long answer
  const Json attachments = Json::array({{{"id", "1"},
                                         {"name", "a.png"},
                                         {"type", "image/png"},
                                         {"base64", std::string(6 << 20, 'A')},
                                         {"size", 6 << 20}}});
  struct Case {
    std::string query;
    Json values;
  } cases[] = {
      {"BEGIN IMMEDIATE", Json::array()},
      {"INSERT INTO conversations (id, title, created_at, updated_at) VALUES (?, ?, ?, ?)",
       Json::array({ids[0], "Title", 1700000000000, 1700000000000})},
      {"INSERT INTO messages (id, conversation_id, role, content, timestamp, attached_files) VALUES (?, ?, ?, ?, ?, ?)",
       Json::array({"msg_1_user", ids[0], "user", big, 1700000000001, attachments.dump()})},
      {"UPDATE conversations SET title = ?, updated_at = ? WHERE id = ?", Json::array({"New", 5, ids[0]})},
      {"COMMIT", Json::array()},
      {"SELECT * FROM conversations ORDER BY updated_at DESC", Json::array()},
      {"SELECT * FROM messages WHERE conversation_id IN (" + placeholders(500) +
           ") ORDER BY conversation_id, timestamp ASC",
       Json(ids)},
      {"SELECT * FROM messages WHERE conversation_id = ? ORDER BY timestamp ASC", Json::array({ids[0]})},
      {"INSERT INTO system_prompts (name, prompt) VALUES (?, ?)", Json::array({"n", "p"})},
      {"UPDATE system_prompts SET name = ?, prompt = ? WHERE id = ?", Json::array({"m", "q", 1})},
      {"SELECT * FROM system_prompts ORDER BY created_at DESC", Json::array()},
      {"DELETE FROM system_prompts WHERE id = ?", Json::array({1})},
      {"DELETE FROM messages WHERE conversation_id = ?", Json::array({ids[0]})},
      {"DELETE FROM conversations WHERE id = ?", Json::array({ids[0]})},
      // Reading settings and describing the schema stay open.
      {"PRAGMA foreign_keys", Json::array()},
      {"PRAGMA main.journal_mode", Json::array()},
      {"PRAGMA table_info(messages)", Json::array()},
      {"SELECT name FROM pragma_table_info('conversations')", Json::array()},
      {"PRAGMA index_list('messages')", Json::array()},
      {"SELECT value FROM json_each(?)", Json::array({"[1, 2]"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query.substr(0, 120));
    const bool reads = c.query.starts_with("SELECT") || c.query.starts_with("PRAGMA");
    ok(reads ? select(c.query, c.values) : execute(c.query, c.values));
  }
}

TEST_F(UntrustedSql, OneAnswerIsCappedBlobsStayArraysOfBytes) {
  EXPECT_EQ(ok(select("SELECT x'00ff7f' AS b, zeroblob(2) AS z")),
            Json::parse(R"([{"b": [0, 255, 127], "z": [0, 0]}])"));
  // Many rows whose answer would pass the cap: refused with a clear text, not built.
  Reply r = select("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT zeroblob(1 << 20) FROM n");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "The result is larger than 64 MiB: select fewer rows or columns, or read it in parts");
  // Just under it still answers.
  const int rows = static_cast<int>(kMaxReplyBytes / (2 << 20)) - 1;
  Reply big = select(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n LIMIT ?) "
      "SELECT zeroblob(1 << 20) AS b FROM n",
      Json::array({rows}));
  ASSERT_TRUE(big.ok()) << big.error();
  EXPECT_GT(big.json_text().size(), kMaxReplyBytes - (4 << 20));
  // The connection is usable afterwards.
  EXPECT_EQ(ok(select("SELECT 1 AS one")), Json::parse(R"([{"one": 1}])"));
}

TEST(StatementTimeLimit, AnEndlessStatementIsStoppedAndTheConnectionStaysUsable) {
  zorvek::dbtest::TempDir dir;
  SqlPlugin plugin(dir.path(), app_migrations(), {.statement_limit = std::chrono::milliseconds(300)});
  ASSERT_EQ(plugin.open_and_migrate(), std::nullopt);
  ASSERT_TRUE(plugin.handle("load", {{"db", "sqlite:zorvek.db"}}, "main").ok());
  auto run = [&](const char* command, const char* query) {
    return plugin.handle(command, {{"db", "sqlite:zorvek.db"}, {"query", query}}, "main");
  };
  const char* endless = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i FROM n) SELECT count(*) FROM n";
  for (const char* command : {"select", "execute"}) {
    SCOPED_TRACE(command);
    Reply r = run(command, endless);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "The statement ran too long and was stopped");
  }
  // An endless write gives up its lock when stopped: nothing of it stays, and writes go on.
  Reply write = run("execute",
                    "INSERT INTO conversations WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                    "SELECT 'c' || i, 't', 1, 1 FROM n WHERE i < 0");
  EXPECT_FALSE(write.ok());
  EXPECT_TRUE(run("execute", "INSERT INTO conversations VALUES ('after', 't', 1, 1)").ok());
  EXPECT_EQ(run("select", "SELECT id FROM conversations").value(), Json::parse(R"([{"id": "after"}])"));
}

// Window "dashboard" holds the write lock in an open transaction; "main" writes meanwhile.
class LockedDatabase : public zorvek::dbtest::PluginTest {
 protected:
  static constexpr std::chrono::milliseconds kWait{1500};
  zorvek::dbtest::TempDir other_dir;
  sql::SqlPlugin locked{other_dir.path(), app_migrations(), {.lock_wait = kWait}};

  void SetUp() override {
    ASSERT_EQ(locked.open_and_migrate(), std::nullopt);
    for (const char* w : {"main", "dashboard"}) ASSERT_TRUE(run(w, "load", "").ok());
    ASSERT_TRUE(run("dashboard", "execute", "BEGIN IMMEDIATE").ok());
    ASSERT_TRUE(run("dashboard", "execute", "INSERT INTO conversations VALUES ('held', 't', 1, 1)").ok());
  }

  Reply run(const std::string& window, const char* command, const std::string& query) {
    Json args = {{"db", "sqlite:zorvek.db"}};
    if (!query.empty()) args["query"] = query;
    return locked.handle(command, args, window);
  }

  Reply insert(const std::string& id) {
    return run("main", "execute", "INSERT INTO conversations VALUES ('" + id + "', 't', 1, 1)");
  }
};

TEST_F(LockedDatabase, QueuedWritesWaitOnceTogetherAndReadsDoNotWaitBehindThem) {
  constexpr int kWrites = 20;
  std::atomic<int> finished = 0;
  std::vector<std::future<Reply>> writes;
  const auto start = Clock::now();
  for (int i = 0; i < kWrites; ++i) {
    writes.push_back(std::async(std::launch::async, [&, i] {
      Reply r = insert("w" + std::to_string(i));
      ++finished;
      return r;
    }));
  }
  // A read of the same window answers while its writes are still waiting for the lock.
  ASSERT_EQ(writes[0].wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  const auto read = Clock::now();
  EXPECT_EQ(run("main", "select", "SELECT count(*) AS n FROM conversations").value(), Json::parse(R"([{"n": 0}])"));
  EXPECT_LT(Clock::now() - read, kWait / 2);
  EXPECT_EQ(finished, 0);

  for (auto& w : writes) {
    Reply r = w.get();
    ASSERT_FALSE(r.ok());
    EXPECT_THAT(r.error(), HasSubstr("The database is locked: another window"));
  }
  // One wait for all of them, not one after another (that would take kWrites × kWait).
  EXPECT_LT(Clock::now() - start, 3 * kWait);

  // The wait is spent: the next write fails at once while the same transaction stays open.
  const auto again = Clock::now();
  EXPECT_FALSE(insert("late").ok());
  EXPECT_LT(Clock::now() - again, kWait / 2);

  // Once the holder commits, writes go through again.
  ASSERT_TRUE(run("dashboard", "execute", "COMMIT").ok());
  ASSERT_TRUE(insert("after").ok());
  EXPECT_EQ(run("main", "select", "SELECT id FROM conversations ORDER BY id").value(),
            Json::parse(R"([{"id": "after"}, {"id": "held"}])"));
}

TEST_F(LockedDatabase, AWriteGoesThroughWhenTheHolderFinishesWithinTheWait) {
  auto write = std::async(std::launch::async, [&] { return insert("waited"); });
  // The holder finishes while the write waits; the write is woken and succeeds.
  ASSERT_EQ(write.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  ASSERT_TRUE(run("dashboard", "execute", "ROLLBACK").ok());
  Reply r = write.get();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(run("main", "select", "SELECT id FROM conversations").value(), Json::parse(R"([{"id": "waited"}])"));
}

TEST_F(LockedDatabase, ANewHolderGetsANewWait) {
  EXPECT_FALSE(insert("first").ok());  // waits out the first holder
  ASSERT_TRUE(run("dashboard", "execute", "COMMIT").ok());
  ASSERT_TRUE(run("dashboard", "execute", "BEGIN IMMEDIATE").ok());
  // The same window's next write waits for this second transaction instead of failing at once.
  auto write = std::async(std::launch::async, [&] { return insert("second"); });
  ASSERT_EQ(write.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  ASSERT_TRUE(run("dashboard", "execute", "COMMIT").ok());
  EXPECT_TRUE(write.get().ok());
}

}  // namespace
}  // namespace zorvek::sql
