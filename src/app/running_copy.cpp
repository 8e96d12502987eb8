#include "app/running_copy.h"

#include "lib/app_identity.h"
#include "lib/log.h"
#include "lib/xdg_dirs.h"
#include "shell/error_dialog.h"
#include "shell/shell.h"
#include "window/dashboard_commands.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>

namespace zorvek {

namespace {

// A later start waits this long for the running copy to answer: it may itself still be starting.
constexpr std::chrono::seconds kPatience{30};
// The running copy's answer waits this long for its main loop.
constexpr std::chrono::seconds kMainLoopWait{10};
constexpr const char* kDashboard = "dashboard";

}  // namespace

StartDecision claim_running_copy() {
  // The data is guarded where it is; the socket goes in the runtime directory, the place for such
  // files, or without one in the cache (as GLib does). A start whose environment differs finds the
  // running copy's socket through the lock files.
  const std::vector<std::filesystem::path> data = {xdg::config_home() / kAppIdentifier,
                                                   xdg::data_home() / kAppIdentifier};
  std::filesystem::path runtime = xdg::runtime_directory();
  if (runtime.empty()) runtime = xdg::cache_home();
  const instance::Place place{data, instance::socket_for(runtime, kAppIdentifier, data)};
  const char* startup_id = std::getenv("DESKTOP_STARTUP_ID");
  auto claim = instance::claim_or_activate(place, startup_id ? startup_id : "", kPatience);
  if (auto* primary = std::get_if<std::unique_ptr<instance::Primary>>(&claim)) {
    if (!(*primary)->answering())
      log::warn("no usable folder for the socket under " + runtime.string() + ": later starts find no one to ask");
    return {std::move(*primary), std::nullopt};
  }
  if (std::holds_alternative<instance::Activated>(claim)) {
    log::info("the running copy shows its dashboard");
    return {nullptr, 0};
  }
  const auto& failed = std::get<instance::Failed>(claim);
  std::fprintf(stderr, "%s\n", failed.error.c_str());
  // Started from the menu, the user sees no standard error; a running copy that does not answer
  // is a moment's matter, but data that cannot be locked stays so until they mend it.
  if (failed.data_unusable) {
    std::fflush(nullptr);
    show_startup_error(failed.error);
  }
  return {nullptr, 1};
}

void answer_later_starts(instance::Primary& primary, Shell& shell) {
  primary.serve([&shell](const std::string& startup_id) -> std::optional<std::string> {
    auto done = std::make_shared<std::promise<WindowError>>();
    auto shown = done->get_future();
    Shell::run_on_main([&shell, done, startup_id] {
      WindowError error = show_dashboard_window(shell);
      // The launcher's id ends its start-up notification and carries the time of the user's click.
      if (!error && !startup_id.empty()) shell.set_startup_id(kDashboard, startup_id);
      done->set_value(std::move(error));
    });
    if (shown.wait_for(kMainLoopWait) != std::future_status::ready) return "the running copy is busy";
    WindowError error = shown.get();
    log::info(error ? "a later start: " + *error : "a later start: dashboard shown");
    return error;
  });
}

}  // namespace zorvek
