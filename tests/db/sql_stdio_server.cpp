// The application database's SQL commands over standard input and output, for the web UI's
// storage tests: they run the page code against the real plug-in, schema and triggers instead of
// a stand-in. One JSON request a line: {"window": "main", "cmd": "execute", "args": {…}} answers
// {"ok": value} or {"err": text}; {"window": …, "cmd": "window_closed"} does what the shell does
// when a window goes away. The first line written is {"ready": "<database file>"}.
#include "support/temp_dir.h"
#include "db/sql_plugin.h"

#include <iostream>
#include <string>

int main() {
  zorvek::dbtest::TempDir dir;
  zorvek::sql::SqlPlugin plugin{dir.path()};
  if (auto err = plugin.open_and_migrate()) {
    std::cerr << *err << '\n';
    return 1;
  }
  std::cout << zorvek::Json{{"ready", plugin.database_file().string()}}.dump() << std::endl;

  std::string line;
  while (std::getline(std::cin, line)) {
    zorvek::Json answer;
    try {
      auto request = zorvek::Json::parse(line);
      auto window = request.at("window").get<std::string>();
      auto cmd = request.at("cmd").get<std::string>();
      if (cmd == "window_closed") {
        plugin.window_closed(window);
        answer = {{"ok", true}};
      } else {
        auto reply = plugin.handle(cmd, request.value("args", zorvek::Json::object()), window);
        answer = reply.ok() ? zorvek::Json{{"ok", reply.value()}} : zorvek::Json{{"err", reply.error()}};
      }
    } catch (const std::exception& e) {
      answer = {{"err", std::string("bad request: ") + e.what()}};
    }
    std::cout << answer.dump() << std::endl;
  }
  return 0;
}
