#pragma once
// The shell's private state, shared by the files that implement `Shell`: shell.cpp (life cycle),
// the parts named beside the members below, and the window operations (window_state.cpp,
// window_geometry.cpp, monitors.cpp).
#include "shell/asset_server.h"
#include "shell/asset_table.h"
#include "shell/command_router.h"
#include "shell/key_backlog.h"
#include "shell/page_revival.h"
#include "shell/pending_replies.h"
#include "shell/shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zorvek {

struct Shell::Impl {
  // Input to a window held until its page has every key typed before it (input_order.cpp).
  struct HeldInput {
    HeldInput() = default;
    HeldInput(const HeldInput&) = delete;
    HeldInput& operator=(const HeldInput&) = delete;
    ~HeldInput();
    KeyBacklog backlog;
    std::deque<GdkEvent*> events;    // copies, in the order they came
    GCancellable* asking = nullptr;  // the page asked whether it answers at once
    KeyBacklog::Clock::time_point asked_at{};
    guint watch = 0;  // the timer that looks at the backlog while input is held
  };

  // What waits for the keys each window's view had handed on when it came (input_order.cpp).
  struct AfterKeys {
    std::vector<std::pair<std::uint64_t, KeyBacklog::Mark>> marks;  // by window serial: those with keys not taken
    std::function<void()> action;
  };

  struct Window {
    Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window();  // window_backdrop.cpp
    Impl* impl = nullptr;
    std::uint64_t serial = 0;  // never given to another window, unlike its address or label
    std::string label;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    std::function<bool()> on_close;
    std::function<void(bool)> on_active;
    // Not resizable by the user, yet the program resizes it: the size is pinned by equal minimum
    // and maximum hints rather than GTK's non-resizable mode, which never lets the window shrink.
    bool fixed_size = false;
    // Geometry this program asked for and the window system has not confirmed yet; queries answer
    // with it, so a move right after a resize starts from the new geometry, not a stale one.
    std::optional<Point> requested_position;  // physical, outer
    std::optional<Point> requested_size;      // physical, outer
    // What the program asked of the window manager, given again each time the window is shown: a
    // window manager forgets a window's desktop and state when it is hidden (withdrawn), and
    // places it anew when it comes back.
    bool on_all_workspaces = false;
    bool keep_above = false;
    // Where a hidden window is to be shown again (physical, outer): where it was when hidden, or
    // where it was moved to since. Apart from `requested_position`, which the window system's
    // own news of the withdrawn window may clear.
    std::optional<Point> hidden_at;
    bool restate_when_mapped = false;  // shown again: desktops and above asked for once more when mapped
    bool transparent = false;
    bool opaque_surfaces = false;                     // what its page was last told (see surfaces_opaque)
    WebKitUserScript* window_script = nullptr;        // its page's label and surfaces, as given to the view
    std::optional<std::vector<RoundedRect>> outline;  // the page's surfaces, when it gave them
    bool awaits_outline = false;                      // outlined, and its page has given none yet
    std::optional<std::pair<int, int>> cut_for;       // the logical size the outline was last cut for
    double opacity = 1;                               // shown where a compositing manager blends
    cairo_surface_t* backdrop = nullptr;              // on the X server, as the window's background
    bool draws_backdrop = false;                      // its "draw" handler is connected
    bool page_loaded = false;
    std::function<void()> on_page_loaded;
    PageRevival revival;                   // its page loaded again after its web process ended
    guint revive = 0;                      // the timer that loads it again
    std::optional<PointerRecord> pointer;  // while recording
    std::vector<std::pair<GtkWidget*, gulong>> pointer_handlers;
    HeldInput input;
  };

  AppConfig config;
  ShellOptions options;
  bool skip_taskbar_by_default = false;  // the application's icon was hidden
  // What the workers' tasks use is declared before them: the workers are joined first.
  EventBus events;
  std::vector<std::unique_ptr<Plugin>> plugins;
  Dispatcher dispatcher{pool};
  MessageLimits message_limits;
  // The pages' calls not answered yet: only the main thread touches them (bridge.cpp).
  PendingReplies replies{[](std::function<void()> fn) { Shell::run_on_main(std::move(fn)); }};
  CommandRouter router{
      config.capability, dispatcher, plugins, pool, [](std::function<void()> fn) { Shell::run_on_main(std::move(fn)); },
      message_limits};
  WorkerPool pool{4};
  std::function<void(Shell&)> setup;
  AssetTable assets = embedded_assets();
  ServedFiles served{[this](WebKitWebView* view) {
                       for (const auto& w : windows)
                         if (w->view == view) return w->label;
                       return std::string();
                     },
                     {}};
  WebKitWebContext* context = nullptr;
  WebKitWebView* first_view = nullptr;
  std::vector<std::unique_ptr<Window>> windows;
  int exit_status = 0;
  GdkEvent* routing_key = nullptr;   // the key from the window system being delivered now
  std::deque<AfterKeys> after_keys;  // in the order they came
  std::uint64_t windows_made = 0;
  bool running = false;
  bool ending = false;  // the loop has ended: pages' calls are no longer taken
  bool following_compositing_manager = false;
  Shell* shell = nullptr;

  Window* find(const std::string& label) const {
    for (const auto& w : windows)
      if (w->label == label) return w.get();
    return nullptr;
  }

  bool open(const Window* w) const {
    for (const auto& open : windows)
      if (open.get() == w) return true;
    return false;
  }

  int scale_of(const Window* w) const { return gtk_widget_get_scale_factor(w->window); }

  // web_context.cpp
  void create_context();
  // automation.cpp
  void allow_automation();
  WebKitWebView* view_for_automation();
  // windows.cpp
  WindowError create_window(const WindowOptions& o);
  void remove_window(Window* w);
  // window_state.cpp
  void show_as_before(Window* w);
  // window_outline.cpp: a see-through window cut to its outline and opaque, or whole and at its
  // opacity, as the screen can blend or not; its page told whether to paint its surfaces opaque.
  void apply_see_through(Window* w);
  void follow_compositing_manager(GtkWidget* window);
  void follow_size(Window* w);
  bool surfaces_opaque(const Window* w) const;
  void tell_surfaces(Window* w);
  // web_view.cpp: the window's web view, its page script hooks and navigation policy.
  void create_web_view(Window* w);
  void set_window_script(WebKitUserContentManager* ucm, Window* w);
  // shell.cpp: the commands still running finish while the main thread serves what they hand it.
  void finish_commands();
  // input_order.cpp: every event from the window system passes here; input to a window whose page
  // has not taken every key before it waits.
  void keep_input_order();
  void count_keys(Window* w);
  Window* input_target(const GdkEvent* e) const;
  void route_event(GdkEvent* e);
  void deliver(GdkEvent* e);
  void watch_held_input(Window* w);
  void ask_answers(Window* w);
  void let_held_input_go(Window* w, const char* why);
  void input_page_replaced(Window* w, const char* why);
  void release_held_input(Window* w);
  void queue_after_keys(std::function<void()> action);
  bool awaits_keys(const Window* w) const;
  void run_after_keys();
  // bridge.cpp
  void handle_message(Window* w, JSCValue* value, WebKitScriptMessageReply* reply);
  void deliver_event(const std::string& event, const Json& payload, const Json& stream);
};

inline std::string no_window(const std::string& label) { return "window not found: " + label; }

// Pins a window the user cannot resize to the given logical size.
void pin_size(GtkWindow* window, int width, int height);

}  // namespace zorvek
