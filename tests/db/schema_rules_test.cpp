// What the schema itself guarantees to the conversation and prompt storage: the triggers that
// keep updated_at current, the cascade on delete and the role check. Run through the same
// connections the web UI gets, so the connection settings (foreign keys on, recursive triggers
// off) are part of what is tested.
#include "db/plugin_fixture.h"

#include <gmock/gmock.h>

namespace zorvek::sql {
namespace {

using ::testing::HasSubstr;

struct RuleCase {
  const char* name;
  std::vector<std::string> statements;  // each must succeed, except the last when `error` is set
  const char* error;                    // expected failure of the last statement, or nullptr
  const char* check;                    // a query whose rows must equal `expected`
  Json expected;
};

class SchemaRules : public zorvek::dbtest::PluginTest {};

TEST_F(SchemaRules, TriggersCascadeAndChecks) {
  const std::string conv = "INSERT INTO conversations (id, title, created_at, updated_at) VALUES ('c1', 'T', 1, 10)";
  const std::string prompt =
      "INSERT INTO system_prompts (name, prompt, created_at, updated_at)"
      " VALUES ('n', 'p', '2000-01-01 00:00:00', '2000-01-01 00:00:00')";
  const RuleCase cases[] = {
      {"message insert sets the conversation's updated_at to its timestamp, even an older one",
       {conv,
        "INSERT INTO messages (id, conversation_id, role, content, timestamp) VALUES ('m1', 'c1', 'user', 'q', 5)"},
       nullptr,
       "SELECT updated_at FROM conversations",
       Json::parse(R"([{"updated_at": 5}])")},
      {"message update sets it to the row's new timestamp",
       {conv,
        "INSERT INTO messages (id, conversation_id, role, content, timestamp) VALUES ('m1', 'c1', 'user', 'q', 5)",
        "UPDATE messages SET timestamp = 42 WHERE id = 'm1'"},
       nullptr,
       "SELECT updated_at FROM conversations",
       Json::parse(R"([{"updated_at": 42}])")},
      {"a name-only prompt update stamps updated_at with the current time",
       {prompt, "UPDATE system_prompts SET name = 'renamed' WHERE id = 1"},
       nullptr,
       "SELECT name, updated_at > '2000-01-01 00:00:00' AND updated_at <= datetime('now') AS stamped,"
       " created_at FROM system_prompts",
       Json::parse(R"([{"name": "renamed", "stamped": 1, "created_at": "2000-01-01 00:00:00"}])")},
      {"an update that sets updated_at itself keeps the given value",
       {prompt, "UPDATE system_prompts SET prompt = 'q', updated_at = '2001-02-03 04:05:06' WHERE id = 1"},
       nullptr,
       "SELECT updated_at FROM system_prompts",
       Json::parse(R"([{"updated_at": "2001-02-03 04:05:06"}])")},
      // With recursive triggers on, the trigger's own update would fire it again whenever
      // updated_at already holds this second, until SQLite gives up.
      {"two prompt updates within the same second both succeed",
       {"INSERT INTO system_prompts (name, prompt) VALUES ('n', 'p')",
        "UPDATE system_prompts SET name = 'a' WHERE id = 1", "UPDATE system_prompts SET name = 'b' WHERE id = 1"},
       nullptr,
       "SELECT name FROM system_prompts",
       Json::parse(R"([{"name": "b"}])")},
      {"deleting a conversation deletes its messages",
       {conv,
        "INSERT INTO messages (id, conversation_id, role, content, timestamp) VALUES ('m1', 'c1', 'user', 'q', 5)",
        "INSERT INTO messages (id, conversation_id, role, content, timestamp) VALUES ('m2', 'c1', 'assistant', 'a', 6)",
        "DELETE FROM conversations WHERE id = 'c1'"},
       nullptr,
       "SELECT count(*) AS n FROM messages",
       Json::parse(R"([{"n": 0}])")},
      {"a message for a conversation that does not exist is refused",
       {"INSERT INTO messages (id, conversation_id, role, content, timestamp) VALUES ('m1', 'nope', 'user', 'q', 5)"},
       "FOREIGN KEY constraint failed",
       "SELECT count(*) AS n FROM messages",
       Json::parse(R"([{"n": 0}])")},
      {"role 'tool' is refused",
       {conv,
        "INSERT INTO messages (id, conversation_id, role, content, timestamp) VALUES ('m1', 'c1', 'tool', 'q', 5)"},
       "CHECK constraint failed",
       "SELECT count(*) AS n FROM messages",
       Json::parse(R"([{"n": 0}])")},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* table : {"messages", "conversations", "system_prompts", "sqlite_sequence"}) {
      ok(execute(std::string("DELETE FROM ") + table));
    }
    for (std::size_t i = 0; i < c.statements.size(); ++i) {
      Reply r = execute(c.statements[i]);
      if (c.error && i + 1 == c.statements.size()) {
        ASSERT_FALSE(r.ok());
        EXPECT_THAT(r.error(), HasSubstr(c.error));
      } else {
        ASSERT_TRUE(r.ok()) << c.statements[i] << ": " << r.error();
      }
    }
    EXPECT_EQ(ok(select(c.check)), c.expected);
  }
}

TEST_F(SchemaRules, WebConnectionsEnforceForeignKeysWithoutRecursiveTriggers) {
  ASSERT_TRUE(load("dashboard").ok());
  for (const char* window : {"main", "dashboard"}) {
    SCOPED_TRACE(window);
    EXPECT_EQ(ok(select("PRAGMA foreign_keys", Json::array(), window)), Json::parse(R"([{"foreign_keys": 1}])"));
    EXPECT_EQ(ok(select("PRAGMA recursive_triggers", Json::array(), window)),
              Json::parse(R"([{"recursive_triggers": 0}])"));
  }
}

}  // namespace
}  // namespace zorvek::sql
