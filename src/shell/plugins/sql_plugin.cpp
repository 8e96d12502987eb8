#include "shell/plugins/plugins.h"
#include "db/database_path.h"
#include "db/sql_plugin.h"

namespace zorvek {

namespace {

// The database of the pages: opened and migrated while the application is created, before any
// window exists; one connection per window afterwards.
class SqlShellPlugin : public Plugin {
 public:
  explicit SqlShellPlugin(sql::SqlPlugin::KeepDamagedAside keep_aside)
      : sql_(sql::config_directory()), keep_aside_(std::move(keep_aside)) {}
  std::string_view name() const override { return "sql"; }
  std::optional<std::string> init() override { return sql_.open_and_migrate(keep_aside_); }
  bool is_async(std::string_view) const override { return true; }
  std::optional<Reply> handle(std::string_view command, const Json& args, const Caller& caller) override {
    if (command != "load" && command != "execute" && command != "select" && command != "close") return std::nullopt;
    return sql_.handle(command, args, caller.window_label);
  }
  void page_gone(const std::string& window_label) override { sql_.window_closed(window_label); }

 private:
  sql::SqlPlugin sql_;
  sql::SqlPlugin::KeepDamagedAside keep_aside_;
};

}  // namespace

std::unique_ptr<Plugin> make_sql_plugin(std::function<bool(const sql::DamagedDatabase&)> keep_aside) {
  return std::make_unique<SqlShellPlugin>(std::move(keep_aside));
}

}  // namespace zorvek
