#include "app/startup.h"

#include "app/command_line.h"
#include "app/damaged_database_prompt.h"
#include "app/program_commands.h"
#include "app/running_copy.h"
#include "config/app_config.h"
#include "lib/log.h"
#include "lib/placement.h"
#include "platform/egl/egl_devices.h"
#include "platform/x11/x11_hotkeys.h"
#include "shell/compositing.h"
#include "shell/error_dialog.h"
#include "shell/plugins/plugins.h"
#include "shell/shell.h"
#include "window/dashboard.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace zorvek {

namespace {

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(nullptr);
  show_startup_error(message);
  std::_Exit(1);
}

// The configuration is built on a thread of its own with a large stack, as a deep build would need.
AppConfig build_context_on_own_thread() {
  struct Job {
    AppConfig config;
    bool failed = false;
    std::string error;
  } job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u << 20);
  pthread_t thread;
  const int rc = pthread_create(
      &thread, &attr,
      [](void* data) -> void* {
        auto* j = static_cast<Job*>(data);
        try {
          j->config = build_context();
        } catch (const std::exception& e) {
          j->failed = true;
          j->error = e.what();
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  if (job.failed) {
    const std::string message = "error while creating the application configuration: " + job.error;
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(nullptr);
    show_startup_error(message);
    std::_Exit(101);
  }
  return std::move(job.config);
}

AppState& app_state() {
  static AppState state;
  return state;
}

}  // namespace

// Long enough for the bar's and the dashboard's pages to have loaded first.
constexpr unsigned kPrepareSelectionAfterStartMs = 2000;

void setup_app(Shell& shell) {
  // 1. The overlay window: "main", else the first window there is.
  const auto labels = shell.window_labels();
  if (labels.empty()) fatal("Failed to setup main window: No window found");
  const std::string overlay = shell.has_window("main") ? "main" : labels.front();

  // 2. Top centre of the primary monitor.
  if (auto monitor = shell.primary_monitor()) {
    auto size = shell.outer_size(overlay);
    if (!size) fatal("Failed to setup main window: cannot read the window size");
    if (auto error = shell.set_position(overlay, top_centre(*monitor, size->x)))
      fatal("Failed to setup main window: " + *error);
  }

  // 3. The bar becomes the floating panel. It has no close control: Ctrl+W, the window
  // manager's close and a page's own close request are all refused; only Quit ends the program.
  init_panel(shell, app_state().panels);
  shell.on_close_request(overlay, [] {
    log::info("close of the bar refused");
    return true;
  });

  // 4. The dashboard exists, and is shown, from start-up on.
  if (!shell.has_window("dashboard")) {
    if (auto error = create_dashboard_window(shell))
      std::fprintf(stderr, "Failed to pre-create dashboard window on startup: %s\n", error->c_str());
  }

  // 5. Launch at login is made available; whether it is on is the pages' decision.
  shell.add_plugin(make_autostart_plugin());

  // 6. One handler for every global shortcut; none is registered until the bar sends its bindings.
  app_state().shortcuts->setup(platform::x11::make_x11_hotkeys());

  // 7. The area capture's selection windows, prepared once start-up has settled: a capture then
  // only shows them.
  app_state().selection_windows->prepare_later(kPrepareSelectionAfterStartMs);

  // A later start of the program now shows this copy's dashboard.
  if (app_state().running_copy) answer_later_starts(*app_state().running_copy, shell);
}

namespace {

// Decided before GTK starts, since WebKit reads its environment once.
void choose_web_compositing() {
  const auto choice = choose_compositing(std::getenv("ZORVEK_COMPOSITING"),
                                         std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE") != nullptr,
                                         platform::egl::egl_device_extensions);
  apply_compositing(choice);
  log::info(std::string("compositing ") + (choice == Compositing::off  ? "off"
                                           : choice == Compositing::on ? "on"
                                                                       : "left to WebKit"));
}

}  // namespace

int run(int argc, char** argv) {
  const CommandLine command_line = parse_command_line(argc, argv);
  if (command_line.action != CommandLine::Action::run) return finish_without_running(command_line);
  StartDecision start = claim_running_copy();
  if (start.exit_status) return *start.exit_status;
  app_state().running_copy = std::move(start.primary);

  ShellOptions options;
  options.automation = command_line.automation;
  Shell shell(options);
  shell.add_plugin(make_sql_plugin(keep_damaged_database_aside));
  shell.add_plugin(make_opener_plugin());
  shell.add_plugin(make_http_plugin());
  shell.add_plugin(make_window_plugin(shell));
  bind_program_commands(shell, app_state());
  shell.set_setup(setup_app);

  AppConfig config = build_context_on_own_thread();
  choose_web_compositing();
  std::string error;
  const int status = shell.run(std::move(config), error);
  if (app_state().running_copy) app_state().running_copy->stop();  // ending: later starts wait for the lock
  app_state().shortcuts.reset();                                   // lets its grabs go while the display is still open
  if (!error.empty()) fatal("error while running the application: " + error);
  return status;
}

}  // namespace zorvek
