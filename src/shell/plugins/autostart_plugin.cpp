#include "autostart/autostart.h"
#include "shell/plugins/plugins.h"

#include <unistd.h>

#include <climits>

namespace zorvek {

namespace {

std::string own_executable() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string("zorvek");
}

class AutostartPlugin : public Plugin {
 public:
  std::string_view name() const override { return "autostart"; }
  bool is_async(std::string_view) const override { return false; }
  std::optional<Reply> handle(std::string_view command, const Json&, const Caller&) override {
    if (command != "enable" && command != "disable" && command != "is_enabled") return std::nullopt;
    const auto entry = default_autostart_entry();
    if (!entry) return Reply::failure("cannot find the user's autostart folder");
    try {
      Autostart autostart(own_executable(), *entry);
      if (command == "enable") autostart.enable();
      if (command == "disable") autostart.disable();
      if (command == "is_enabled") return Reply::success(autostart.is_enabled());
      return Reply::success();
    } catch (const std::exception& e) {
      return Reply::failure(e.what());
    }
  }
};

}  // namespace

std::unique_ptr<Plugin> make_autostart_plugin() { return std::make_unique<AutostartPlugin>(); }

}  // namespace zorvek
