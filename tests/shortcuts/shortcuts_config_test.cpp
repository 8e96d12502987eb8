/*
 * Checks that read_shortcuts_config reads bindings from the JSON, ignores other top-level keys
 * such as customActions, and refuses a binding that lacks `enabled` with an error naming that
 * field.
 */
#include "shortcuts/shortcuts_config.h"

#include <gtest/gtest.h>

namespace zorvek {
namespace {

using json_read::Json;

TEST(ShortcutsConfigJson, ReadsBindingsAndIgnoresOtherKeys) {
  auto r = read_shortcuts_config(Json::parse(
      R"({"bindings":{"toggle":{"action":"toggle","key":"ctrl+shift+space","enabled":true}},"customActions":[]})"));
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r.value().bindings.size(), 1u);
  EXPECT_EQ(r.value().bindings.at("toggle").key, "ctrl+shift+space");
  auto bad = read_shortcuts_config(Json::parse(R"({"bindings":{"t":{"action":"t","key":"a"}}})"));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "missing field `enabled`");
}

}  // namespace
}  // namespace zorvek
