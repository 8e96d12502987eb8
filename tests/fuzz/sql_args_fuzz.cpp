// What the SQL plug-in reads from a page, as the bridge hands it over: the JSON arguments of
// "load", "execute", "select" and "close" (db, query, values), the binding of each value, and
// the answer written for the rows, on a real migrated database.
#include "support/temp_dir.h"
#include "db/sql_plugin.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using zorvek::Json;

struct Database {
  zorvek::dbtest::TempDir dir;
  zorvek::sql::SqlPlugin plugin{dir.path()};
  const Json rollback = {{"db", "sqlite:zorvek.db"}, {"query", "ROLLBACK"}};

  Database() {
    if (plugin.open_and_migrate() || !plugin.handle("load", {{"db", "sqlite:zorvek.db"}}, "main").ok()) std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Database db;
  Json args = Json::parse(data, data + size, nullptr, false);
  if (args.is_discarded()) return 0;
  for (const char* command : {"select", "execute"}) {
    zorvek::Reply r = db.plugin.handle(command, args, "main");
    // Every answer is JSON text the page can read.
    if (r.ok() && Json::parse(r.json_text(), nullptr, false).is_discarded()) std::abort();
  }
  db.plugin.handle("load", args, "other");
  db.plugin.handle("close", args, "other");
  db.plugin.handle("execute", db.rollback, "main");  // a transaction the input began ends here
  return 0;
}
