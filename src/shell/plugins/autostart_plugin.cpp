/*
 * Plug-in that turns launch at login on and off and reports it, through an autostart entry in the
 * user's folder. Each command builds the launch description anew: the installed desktop entry for
 * the app identifier when one exists, given the identifier as icon if it names none, else the
 * running executable. A missing folder or an exception from the entry comes back as a failure
 * reply.
 */
#include "autostart/autostart.h"
#include "lib/app_identity.h"
#include "shell/plugins/plugins.h"

#include <unistd.h>

#include <climits>

namespace zorvek {

namespace {

std::string own_executable() {
  char path[PATH_MAX];
  // One byte is kept spare and the returned length bounds the string, since readlink writes no
  // terminating zero; on failure the bare program name is used.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string("zorvek");
}

// An installed program starts at login as its menu entry starts it; a program run from where it
// was built starts from there.
AutostartLaunch login_launch() {
  if (auto installed = installed_launch(std::string(kAppIdentifier) + ".desktop")) {
    if (installed->icon.empty()) installed->icon = kAppIdentifier;
    return *installed;
  }
  return launch_of_executable(own_executable(), kAppIdentifier);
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
      Autostart autostart(login_launch(), *entry);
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
