#pragma once
// A migrated application database in a fresh directory, with the SQL commands at hand.
#include "db/sql_plugin.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace zorvek::dbtest {

class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto err = plugin.open_and_migrate();
    ASSERT_EQ(err, std::nullopt) << *err;
    ASSERT_TRUE(load("main").ok());
  }

  Reply load(const std::string& window) { return plugin.handle("load", {{"db", "sqlite:zorvek.db"}}, window); }

  Reply execute(const std::string& query, Json values = Json::array(), const std::string& window = "main") {
    return plugin.handle("execute", {{"db", "sqlite:zorvek.db"}, {"query", query}, {"values", values}}, window);
  }
  Reply select(const std::string& query, Json values = Json::array(), const std::string& window = "main") {
    return plugin.handle("select", {{"db", "sqlite:zorvek.db"}, {"query", query}, {"values", values}}, window);
  }
  // Runs a statement that must succeed.
  Json ok(const Reply& r) {
    EXPECT_TRUE(r.ok()) << r.error();
    return r.value();
  }

  TempDir dir;
  sql::SqlPlugin plugin{dir.path()};
};

}  // namespace zorvek::dbtest
