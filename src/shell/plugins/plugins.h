#pragma once
// The desktop shell's own plug-ins that the pages call as "plugin:<name>|<command>".
#include "shell/plugin.h"

#include <functional>
#include <memory>

namespace zorvek {

namespace sql {
struct DamagedDatabase;
}

class Shell;

// "window": start_dragging, for the pages' drag regions.
std::unique_ptr<Plugin> make_window_plugin(Shell& shell);
// "opener": open_url, in the user's default application; http, https and mailto only.
std::unique_ptr<Plugin> make_opener_plugin();
// "autostart": enable, disable, is_enabled (launch at login through an XDG autostart entry).
std::unique_ptr<Plugin> make_autostart_plugin();
// "http": fetch, fetch_send, fetch_read_body, fetch_cancel, for provider addresses.
std::unique_ptr<Plugin> make_http_plugin();
// "sql": load, execute, select, close on the database zorvek.db; migrates it at start-up, and
// asks `keep_aside` what to do when the file is damaged (sql_plugin.h).
std::unique_ptr<Plugin> make_sql_plugin(std::function<bool(const sql::DamagedDatabase&)> keep_aside = nullptr);

}  // namespace zorvek
