// The migration texts are checksummed into every user's database: a byte lost or added here
// (an editor stripping trailing blanks, a changed line ending) would stop every existing
// installation from starting.
#include "lib/migrations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvek {
namespace {

std::vector<std::string> lines_ending_in_blank(std::string_view text) {
  std::vector<std::string> found;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string_view::npos; start = nl + 1) {
    std::string_view line = text.substr(start, nl - start);
    if (!line.empty() && line.back() == ' ') found.emplace_back(line);
  }
  return found;
}

TEST(MigrationTexts, VersionsDescriptionsAndExactBytes) {
  auto list = app_migrations();
  ASSERT_EQ(list.size(), 2u);

  EXPECT_EQ(list[0].version, 1);
  EXPECT_EQ(list[0].description, "create_system_prompts_table");
  EXPECT_EQ(list[0].sql.size(), 694u);
  EXPECT_EQ(lines_ending_in_blank(list[0].sql),
            (std::vector<std::string>{"CREATE TRIGGER IF NOT EXISTS update_system_prompts_timestamp ",
                                      "    UPDATE system_prompts ", "    SET updated_at = datetime('now') "}));

  EXPECT_EQ(list[1].version, 2);
  EXPECT_EQ(list[1].description, "create_chat_history_tables");
  EXPECT_EQ(list[1].sql.size(), 1675u);
  EXPECT_EQ(lines_ending_in_blank(list[1].sql),
            (std::vector<std::string>{"    UPDATE conversations ", "    SET updated_at = NEW.timestamp ",
                                      "    UPDATE conversations ", "    SET updated_at = NEW.timestamp "}));

  for (const Migration& m : list) {
    EXPECT_TRUE(m.sql.ends_with(";\nEND;\n\n")) << m.version;
    EXPECT_EQ(m.sql.find('\r'), std::string_view::npos) << m.version;
    EXPECT_EQ(m.sql.find('\t'), std::string_view::npos) << m.version;
  }
}

}  // namespace
}  // namespace zorvek
