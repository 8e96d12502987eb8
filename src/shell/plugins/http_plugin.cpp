#include "shell/http/http_commands.h"
#include "shell/plugins/plugins.h"

#include <map>

namespace zorvek {

namespace {

// Requests of the pages to provider addresses their own fetch does not take.
class HttpPlugin : public Plugin {
 public:
  HttpPlugin() {
    for (auto& [name, command] : http::http_plugin_commands(client_)) {
      const auto bar = name.find('|');
      commands_.emplace(bar == std::string::npos ? name : name.substr(bar + 1), std::move(command));
    }
  }
  std::string_view name() const override { return "http"; }
  // Sending and reading wait on the network.
  bool is_async(std::string_view command) const override { return command != "fetch_cancel"; }
  std::optional<Reply> handle(std::string_view command, const Json& args, const Caller&) override {
    auto it = commands_.find(std::string(command));
    if (it == commands_.end()) return std::nullopt;
    return it->second(args);
  }

 private:
  http::HttpClient client_;
  std::map<std::string, http::PluginCommand> commands_;
};

}  // namespace

std::unique_ptr<Plugin> make_http_plugin() { return std::make_unique<HttpPlugin>(); }

}  // namespace zorvek
