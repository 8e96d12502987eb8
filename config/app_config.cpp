#include "config/app_config.h"

#include "lib/app_identity.h"

namespace zorvek {

namespace {

// Plug-in commands granted to "main" and "dashboard": exactly the commands the program's plug-ins
// answer. A grant for anything else would let a page reach a name nothing handles.
std::set<std::string, std::less<>> granted_commands() {
  std::set<std::string, std::less<>> out;
  auto add = [&](const char* plugin, std::initializer_list<const char*> commands) {
    for (const char* c : commands) out.insert(std::string("plugin:") + plugin + "|" + c);
  };
  add("event", {"emit"});
  add("autostart", {"enable", "disable", "is_enabled"});
  add("http", {"fetch", "fetch_send", "fetch_read_body", "fetch_cancel"});
  add("opener", {"open_url"});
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
  main.outlined = true;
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
