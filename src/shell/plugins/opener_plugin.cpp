#include "shell/plugins/plugins.h"

#include <gio/gio.h>

namespace zorvek {

namespace {

// Only addresses a browser or mail program should open: never files or other handlers.
bool openable(std::string_view url) {
  for (std::string_view scheme : {"http://", "https://", "mailto:"})
    if (url.size() > scheme.size() && url.substr(0, scheme.size()) == scheme) return true;
  return false;
}

class OpenerPlugin : public Plugin {
 public:
  std::string_view name() const override { return "opener"; }
  bool is_async(std::string_view) const override { return false; }
  std::optional<Reply> handle(std::string_view command, const Json& args, const Caller&) override {
    if (command != "open_url") return std::nullopt;
    auto url = args.find("url");
    if (url == args.end() || !url->is_string())
      return Reply::failure("invalid args `url` for command `open_url`: expected a string");
    const std::string text = url->get<std::string>();
    if (!openable(text)) return Reply::failure("Not allowed to open url " + text);
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(text.c_str(), nullptr, &error)) {
      std::string message = error ? error->message : "unknown error";
      // The message is copied into a string before the error is freed.
      g_clear_error(&error);
      return Reply::failure("Failed to open url: " + message);
    }
    return Reply::success();
  }
};

}  // namespace

std::unique_ptr<Plugin> make_opener_plugin() { return std::make_unique<OpenerPlugin>(); }

}  // namespace zorvek
