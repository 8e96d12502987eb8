/*
 * Checks the access decision for a page message, which depends on the command name, the label of
 * the window sending it, and the URI of the page it shows. The cases contrast granted commands
 * with near misses: a window outside the grant, an ungranted command of a granted plug-in, a
 * change of case, or an origin that only looks like the program's own.
 */
#include "shell/acl.h"

#include "config/app_config.h"

#include <gtest/gtest.h>

namespace zorvek {
namespace {

TEST(Access, DecidedByWindowAndPageOrigin) {
  // The capability comes from the program's real build context, so these cases pin down the actual
  // grants rather than grants made up for the test.
  const Capability cap = build_context().capability;
  struct Case {
    const char* command;
    const char* label;
    const char* uri;
    Access expected;
  };
  // The same command may be granted to some windows and not others: plugin:sql|execute is allowed
  // for main and dashboard but not for capture-overlay-0. The origin is decided before the
  // command, so even get_app_version comes back ForeignOrigin from another site. Only the zorvek
  // scheme with host localhost, and no user or port, counts as the program's own origin. The last
  // two cases show that an empty path or a query after that host still passes.
  for (const Case& c : std::vector<Case>{
           {"get_app_version", "main", "zorvek://localhost/", Access::Allowed},
           {"capture_selected_area", "capture-overlay-1", "zorvek://localhost/", Access::Allowed},
           {"plugin:sql|execute", "dashboard", "zorvek://localhost/chats", Access::Allowed},
           {"plugin:sql|execute", "main", "zorvek://localhost/", Access::Allowed},
           {"plugin:sql|execute", "capture-overlay-0", "zorvek://localhost/", Access::NotAllowed},
           {"plugin:http|fetch", "automation-2", "zorvek://localhost/", Access::NotAllowed},
           {"plugin:sql|drop_everything", "dashboard", "zorvek://localhost/", Access::NotAllowed},
           // A granted name with a different case is a different command.
           {"plugin:SQL|execute", "dashboard", "zorvek://localhost/", Access::NotAllowed},
           // The machine identifier is for the native side only.
           {"plugin:machine-uid|get_machine_uid", "main", "zorvek://localhost/", Access::NotAllowed},
           // Granted: what the program's plug-ins answer, and nothing they do not.
           {"plugin:event|emit", "main", "zorvek://localhost/", Access::Allowed},
           {"plugin:opener|open_url", "dashboard", "zorvek://localhost/", Access::Allowed},
           {"plugin:autostart|is_enabled", "dashboard", "zorvek://localhost/", Access::Allowed},
           {"plugin:http|fetch_cancel", "main", "zorvek://localhost/", Access::Allowed},
           {"plugin:window|set_shape", "main", "zorvek://localhost/", Access::Allowed},
           {"plugin:app|version", "main", "zorvek://localhost/", Access::NotAllowed},
           {"plugin:shell|open", "dashboard", "zorvek://localhost/", Access::NotAllowed},
           {"plugin:global-shortcut|register", "main", "zorvek://localhost/", Access::NotAllowed},
           {"plugin:macos-permissions|check_microphone_permission", "dashboard", "zorvek://localhost/",
            Access::NotAllowed},
           {"plugin:event|listen", "main", "zorvek://localhost/", Access::NotAllowed},
           {"plugin:opener|reveal_item_in_dir", "dashboard", "zorvek://localhost/", Access::NotAllowed},
           // Nothing from a page that is not ours, whatever window shows it.
           {"get_app_version", "main", "https://example.com/", Access::ForeignOrigin},
           {"plugin:sql|execute", "dashboard", "http://127.0.0.1/", Access::ForeignOrigin},
           {"get_app_version", "main", "zorvekx://localhost/", Access::ForeignOrigin},
           {"get_app_version", "main", "", Access::ForeignOrigin},
           // Our scheme is not enough: the host must be ours too, with no user or port.
           {"plugin:sql|select", "main", "zorvek://evil.example/", Access::ForeignOrigin},
           {"get_app_version", "dashboard", "zorvek://localhost.evil.example/", Access::ForeignOrigin},
           {"plugin:sql|select", "main", "zorvek://localhost@evil.example/", Access::ForeignOrigin},
           {"plugin:sql|select", "main", "zorvek://localhost:8080/", Access::ForeignOrigin},
           {"plugin:sql|select", "main", "zorvek://evil.example/?zorvek://localhost/", Access::ForeignOrigin},
           {"plugin:sql|select", "main", "zorvek:///", Access::ForeignOrigin},
           {"plugin:sql|select", "dashboard", "zorvek://localhost", Access::Allowed},
           {"plugin:sql|select", "dashboard", "zorvek://localhost?x=1", Access::Allowed},
       }) {
    // The stream output names the failing command and window, because the loop alone would not
    // show which case broke.
    EXPECT_EQ(check_access(cap, c.command, c.label, c.uri), c.expected) << c.command << " from " << c.label;
  }
  // This is the refusal text a page receives when a command is not allowed.
  EXPECT_EQ(not_allowed_text("plugin:sql|execute"), "Command plugin:sql|execute not allowed by ACL");
}

}  // namespace
}  // namespace zorvek
