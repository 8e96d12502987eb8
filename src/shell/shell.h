#pragma once
// The desktop shell: the GTK application on the main thread, labelled windows each holding a web
// view, one web context for all of them, the asset server on our own scheme, the bridge between
// pages and commands, and app-wide events.
#include "config/app_config.h"
#include "lib/dispatcher.h"
#include "lib/events.h"
#include "lib/placement.h"
#include "shell/plugin.h"
#include "shell/window_shape.h"
#include "config/window_options.h"
#include "shell/worker_pool.h"

#include <cstdint>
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

// A file a page of ours can load that the program makes when it is asked for (not embedded).
struct ServedFile {
  std::string content_type;
  // Its bytes in order; each part's owner keeps the bytes alive while the page reads them.
  struct Part {
    std::shared_ptr<const void> owner;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
  };
  std::vector<Part> parts;
};

// A picture painted under a see-through window's page: what shows where the page has drawn
// nothing yet.
struct Backdrop {
  std::shared_ptr<const std::vector<std::uint8_t>> bgrx;  // blue, green, red, unused; rows packed
  int width = 0, height = 0;
  double magnify = 1;  // physical pixels per pixel of the picture (smoothly scaled)
  double dim_red = 0, dim_green = 0, dim_blue = 0, dim_alpha = 0;  // laid over the picture
};

// Where the main button was pressed, dragged and let go in a window whose page could not hear it,
// in the page's pixels.
struct PointerRecord {
  std::optional<std::pair<double, double>> down;  // pressed here
  std::optional<std::pair<double, double>> at;    // last seen here
  bool released = false;                          // let go at `at` after the press
};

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

  // Runs `action` on the main thread once every window's page has taken the keys handed to it so
  // far (or will not take them), after what came before it the same way; at once when none wait.
  // For what comes from the window system past the windows, such as a global shortcut.
  void after_keys_taken(std::function<void()> action);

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
  // Cuts a see-through window to `outline` (the page's surfaces, logical pixels) whenever no
  // compositing manager runs to blend its transparent pixels; nullopt gives it the whole rectangle.
  WindowError set_outline(const std::string& label, std::optional<std::vector<RoundedRect>> outline);
  // The opacity of a see-through window as a whole, 0 to 1, shown while a compositing manager
  // blends the window.
  WindowError set_opacity(const std::string& label, double opacity);
  // Paints `backdrop` under the window's page (nothing: no longer).
  WindowError set_backdrop(const std::string& label, std::optional<Backdrop> backdrop);
  // Keeps what the main button does in the window from `on` (a fresh record) until it is turned
  // off: what the page did not hear while it was not there yet.
  WindowError record_pointer(const std::string& label, bool on);
  PointerRecord pointer_record(const std::string& label) const;
  // Whether the window's page has finished loading; `handler` runs each time it does.
  bool page_loaded(const std::string& label) const;
  void on_page_loaded(const std::string& label, std::function<void()> handler);
  // Hands one event to one window's page; `heard` then says, on the main thread, whether a
  // listener of the page took it.
  void emit_to(const std::string& label, const std::string& event, const Json& payload,
               std::function<void(bool heard)> heard);
  // Answers the pages' requests for `path` (exact; a query is ignored) with what `make` gives for
  // the asking window, or "not found" when it gives nothing. On the main thread.
  void serve(std::string path, std::function<std::optional<ServedFile>(const std::string& window_label)> make);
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
