#include "config/app_config.h"

#include "lib/app_identity.h"

namespace zorvek {

namespace {

// Plug-in commands granted to "main" and "dashboard". Groups that have no plug-in in this program
// (menus, tray, images) are left out: nothing could answer them.
std::set<std::string, std::less<>> granted_commands() {
  std::set<std::string, std::less<>> out;
  auto add = [&](const char* plugin, std::initializer_list<const char*> commands) {
    for (const char* c : commands) out.insert(std::string("plugin:") + plugin + "|" + c);
  };
  add("app", {"name", "version", "identifier"});
  add("event", {"emit", "emit_to", "listen", "unlisten"});
  add("autostart", {"enable", "disable", "is_enabled"});
  add("global-shortcut", {"register", "unregister", "is_registered"});
  add("http", {"fetch", "fetch_send", "fetch_read_body", "fetch_cancel"});
  add("macos-permissions",
      {"check_accessibility_permission", "request_accessibility_permission", "check_camera_permission",
       "request_camera_permission", "check_full_disk_access_permission", "request_full_disk_access_permission",
       "check_input_monitoring_permission", "request_input_monitoring_permission", "check_microphone_permission",
       "request_microphone_permission", "check_screen_recording_permission", "request_screen_recording_permission"});
  add("opener", {"open_url", "reveal_item_in_dir"});
  add("shell", {"open"});
  add("sql", {"load", "execute", "select", "close"});
  add("window", {"start_dragging", "set_shape", "set_opacity"});
  return out;
}

}  // namespace

AppConfig build_context() {
  AppConfig c;
  c.package = {"Zorvek", kAppVersion,
               "An internal Zorvek desktop assistant for screen context, voice input, and live conversations.",
               kAppIdentifier};
  WindowOptions main;
  main.label = "main";
  main.path = "/";
  main.title = "Zorvek";
  main.width = 168;
  main.height = 56;
  main.resizable = false;
  main.decorations = false;
  main.transparent = true;
  main.visible = true;
  main.focus = false;
  main.always_on_top = false;
  main.all_workspaces = true;
  main.skip_taskbar = true;
  c.windows.push_back(main);
  c.capability = {{"main", "dashboard"}, granted_commands()};
  c.sql_preload = {"sqlite:zorvek.db"};
  return c;
}

}  // namespace zorvek
