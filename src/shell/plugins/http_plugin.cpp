#include "http/http_commands.h"
#include "shell/plugins/plugins.h"
#include "shell/worker_pool.h"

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
  // Waiting calls are woken before the workers are joined.
  ~HttpPlugin() override { client_.cancel_all(); }
  std::string_view name() const override { return "http"; }
  // Waiting for a head or for body bytes happens on workers of their own: however many transfers
  // stall, the database and the other quick commands keep the shared workers. Starting a request
  // only checks it and hands it to a thread of its own, so it runs at once on the main thread: a
  // question leaves without waiting for a worker to wake.
  bool is_async(std::string_view command) const override { return command != "fetch_cancel" && command != "fetch"; }
  TaskRunner* workers() override { return &workers_; }
  std::optional<Reply> handle(std::string_view command, const Json& args, const Caller& caller) override {
    auto it = commands_.find(std::string(command));
    if (it == commands_.end()) return std::nullopt;
    return it->second(args, caller.window_label);
  }
  // Its page will never read what it started.
  void page_gone(const std::string& window_label) override { client_.cancel_owner(window_label); }

 private:
  http::HttpClient client_;
  std::map<std::string, http::PluginCommand> commands_;
  // Each waiting call holds one; past the limit calls queue, and the unread limit frees them.
  // Last, so it is joined while what its tasks use is still there.
  WorkerPool workers_{2, 512};
};

}  // namespace

std::unique_ptr<Plugin> make_http_plugin() { return std::make_unique<HttpPlugin>(); }

}  // namespace zorvek
