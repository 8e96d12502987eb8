#pragma once
// The desktop shell: the GTK application on the main thread, labelled windows each holding a web
// view, one web context for all of them, the asset server on our own scheme, the bridge between
// pages and commands, and app-wide events.
#include "config/app_config.h"
#include "lib/dispatcher.h"
#include "lib/events.h"
#include "lib/placement.h"
#include "shell/plugin.h"
#include "shell/window_options.h"
#include "shell/worker_pool.h"

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zorvek {

struct ShellOptions {
  bool automation = false;  // let WebKit's WebDriver drive the windows (end-to-end tests)
};

// Result of a window operation: nothing, or the shell's error text.
using WindowError = std::optional<std::string>;

// A monitor of the desktop: physical pixels and the scale factor of windows shown on it.
struct MonitorLayout {
  MonitorRect physical;
  int scale = 1;
};

class Shell {
 public:
  explicit Shell(ShellOptions options);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Assembly, before run().
  void add_plugin(std::unique_ptr<Plugin> plugin);
  Dispatcher& dispatcher();
  EventBus& events();
  // Runs once on the main thread when the loop is ready and the configured windows exist.
  void set_setup(std::function<void(Shell&)> setup);

  // Initialises the plug-ins (an error is returned and nothing is shown), creates the configured
  // windows, calls the setup step and runs the main loop until quit(). Returns the exit status.
  int run(AppConfig config, std::string& error);
  void quit(int status = 0);

  // Runs `fn` on the main thread (immediately when already there).
  static void run_on_main(std::function<void()> fn);
  // Runs `fn` on the main thread and waits for its result: how a worker reads window state.
  template <class F>
  static auto call_on_main(F fn) -> decltype(fn()) {
    std::promise<decltype(fn())> result;
    auto future = result.get_future();
    run_on_main([&] { result.set_value(fn()); });
    return future.get();
  }

  // Windows. Operations run on the main thread.
  WindowError create_window(const WindowOptions& options);
  bool has_window(const std::string& label) const;
  std::vector<std::string> window_labels() const;  // in creation order
  WindowError show(const std::string& label);
  WindowError hide(const std::string& label);
  WindowError focus(const std::string& label);
  // Hands the window a launcher's start-up notification id: a shown window ends that start-up
  // notification and takes the time of the user's action from it.
  WindowError set_startup_id(const std::string& label, const std::string& startup_id);
  std::optional<bool> is_visible(const std::string& label) const;
  // Shown but iconified by the window manager.
  std::optional<bool> is_minimized(const std::string& label) const;
  // Physical pixels of the desktop.
  std::optional<Point> outer_position(const std::string& label) const;
  std::optional<Point> outer_size(const std::string& label) const;  // x = width, y = height
  WindowError set_position(const std::string& label, Point physical);
  std::optional<double> scale_factor(const std::string& label) const;
  std::optional<MonitorRect> primary_monitor() const;
  // Every monitor, in the window system's order.
  std::vector<MonitorLayout> monitors() const;
  std::optional<double> primary_monitor_scale() const;
  // The physical size of the window's content.
  std::optional<Point> inner_size(const std::string& label) const;
  // Sets the content size in logical pixels (also for windows the user cannot resize).
  WindowError set_size(const std::string& label, int logical_width, int logical_height);
  // Logical position (what the pages call CSS pixels).
  WindowError set_logical_position(const std::string& label, Point logical);
  // The usable area (without panels and docks) of the monitor that holds most of the window.
  std::optional<MonitorRect> work_area(const std::string& label) const;
  // The pointer's position on the desktop, physical pixels.
  std::optional<std::pair<double, double>> cursor_position() const;
  WindowError set_keep_above(const std::string& label, bool above);
  WindowError set_skip_taskbar(const std::string& label, bool skip);
  // Windows created from now on skip the taskbar too (the application's icon is hidden).
  void set_taskbar_default(bool skip);
  // Called with true/false when the window gains/loses the keyboard focus (becomes active).
  void on_active_changed(const std::string& label, std::function<void(bool)> handler);
  // Lets the window manager move the window with the pointer (a page's drag region).
  WindowError start_dragging(const std::string& label);
  // Handler for close requests of a window; returning true keeps the window (the close is
  // prevented).
  void on_close_request(const std::string& label, std::function<bool()> handler);
  // The X window id of the window's top level, once it has one.
  std::optional<unsigned long> x11_window(const std::string& label) const;
  // Destroys the window at once: no close request, so no handler can keep it; the X server has
  // removed it when this returns.
  WindowError destroy_window(const std::string& label);

  const AppConfig& config() const;  // as given to run()

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zorvek
