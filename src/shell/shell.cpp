#include "shell/shell.h"

#include "shell/acl.h"
#include "shell/asset_server.h"
#include "shell/asset_table.h"
#include "shell/command_router.h"
#include "shell/download_name.h"
#include "shell/downloads.h"
#include "shell/permission_requests.h"
#include "lib/log.h"
#include "lib/xdg_dirs.h"

#include <gdk/gdkx.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <map>
#include <mutex>

namespace zorvek {

namespace {

constexpr const char* kHandlerName = "zorvek";

std::string page_url(const std::string& path) { return own_origin() + path; }

// Creates `dir` and its parents; the leaf is owner-only.
void make_private_dir(const std::string& dir) {
  g_mkdir_with_parents(dir.c_str(), 0700);
  g_chmod(dir.c_str(), 0700);
}

void pin_size(GtkWindow* window, int width, int height) {
  GdkGeometry geometry{};
  geometry.min_width = geometry.max_width = width;
  geometry.min_height = geometry.max_height = height;
  gtk_window_set_geometry_hints(window, nullptr, &geometry, GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

}  // namespace

struct Shell::Impl {
  struct Window {
    Impl* impl = nullptr;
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
  };

  AppConfig config;
  ShellOptions options;
  bool skip_taskbar_by_default = false;  // the application's icon was hidden
  // What the workers' tasks use is declared before them: the workers are joined first.
  EventBus events;
  std::vector<std::unique_ptr<Plugin>> plugins;
  Dispatcher dispatcher{pool};
  MessageLimits message_limits;
  CommandRouter router{config.capability, dispatcher, plugins, pool,
                       [](std::function<void()> fn) { Shell::run_on_main(std::move(fn)); }, message_limits};
  WorkerPool pool{4};
  std::function<void(Shell&)> setup;
  AssetTable assets = embedded_assets();
  WebKitWebContext* context = nullptr;
  WebKitWebView* first_view = nullptr;
  std::vector<std::unique_ptr<Window>> windows;
  int exit_status = 0;
  bool running = false;
  Shell* shell = nullptr;

  Window* find(const std::string& label) const {
    for (const auto& w : windows)
      if (w->label == label) return w.get();
    return nullptr;
  }

  int scale_of(const Window* w) const { return gtk_widget_get_scale_factor(w->window); }

  void create_context();
  WindowError create_window(const WindowOptions& o);
  void remove_window(Window* w);
  void deliver_event(const std::string& event, const Json& payload, const Json& stream);
  void handle_message(Window* w, JSCValue* value, WebKitScriptMessageReply* reply);
  WebKitWebView* view_for_automation();
};

// ---------------------------------------------------------------------------------------------
// The web context: one for every window, so storage is shared and events between windows work.

void Shell::Impl::create_context() {
  // Our own XDG lookup: GLib's takes a relative XDG_DATA_HOME or HOME as it is.
  const std::string base = (xdg::data_home() / config.package.identifier).string();
  const std::string cache = (xdg::cache_home() / config.package.identifier).string();
  make_private_dir(base + "/webdata");
  make_private_dir(cache + "/webcache");
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", (base + "/webdata").c_str(), "base-cache-directory", (cache + "/webcache").c_str(),
      nullptr);
  context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  register_asset_scheme(context, assets);
  handle_downloads(context, {.ask = !options.automation,
                             .report = [this](const std::string& event, const Json& payload) {
                               events.emit(event, payload);
                             }});

  if (options.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
                       auto* impl = static_cast<Impl*>(data);
                       WebKitApplicationInfo* info = webkit_application_info_new();
                       webkit_application_info_set_name(info, impl->config.package.product_name.c_str());
                       webkit_automation_session_set_application_info(session, info);
                       webkit_application_info_unref(info);
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer d) -> WebKitWebView* {
                                          return static_cast<Impl*>(d)->view_for_automation();
                                        }),
                                        impl);
                     }),
                     this);
  }
}

// The driver's first browsing context is the bar; later requests get a window of their own.
WebKitWebView* Shell::Impl::view_for_automation() {
  static int count = 0;
  if (count++ == 0 && !windows.empty()) return windows.front()->view;
  WindowOptions o;
  o.label = "automation-" + std::to_string(count);
  o.path = "/";
  o.title = "Automation";
  create_window(o);
  Window* w = find(o.label);
  return w ? w->view : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Windows.

WindowError Shell::Impl::create_window(const WindowOptions& o) {
  if (find(o.label)) return "a window with label `" + o.label + "` already exists";
  auto w = std::make_unique<Window>();
  w->impl = this;
  w->label = o.label;

  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, kHandlerName, nullptr);
  g_signal_connect(ucm, (std::string("script-message-with-reply-received::") + kHandlerName).c_str(),
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer data) -> gboolean {
                     auto* win = static_cast<Window*>(data);
                     win->impl->handle_message(win, value, reply);
                     return TRUE;
                   }),
                   w.get());
  // The page learns its window label from us; what it may call is decided here, not from this.
  const std::string label_script =
      "window.__ZORVEK_WINDOW__ = Object.freeze({label: " + Json(o.label).dump(-1, ' ', true) + "});";
  WebKitUserScript* script =
      webkit_user_script_new(label_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);

  // Later views share the first one's web process (and inherit its automation flag).
  GObject* obj = first_view ? static_cast<GObject*>(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", first_view,
                                                                 "user-content-manager", ucm, nullptr))
                            : static_cast<GObject*>(g_object_new(
                                  WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", ucm,
                                  "is-controlled-by-automation", options.automation ? TRUE : FALSE, nullptr));
  g_object_unref(ucm);
  w->view = WEBKIT_WEB_VIEW(obj);
  if (!first_view) first_view = w->view;

  WebKitSettings* settings = webkit_web_view_get_settings(w->view);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, options.automation);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  enable_voice_input(w->view);

  // Only our own pages are shown; a link elsewhere, another host of our scheme included, is
  // refused (the pages open links through the opener), and pages cannot open windows of their own.
  g_signal_connect(w->view, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer) -> gboolean {
                     if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
                         type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
                       return FALSE;
                     auto* action = webkit_navigation_policy_decision_get_navigation_action(
                         WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                     const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                     if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri &&
                         is_page_download(uri)) {
                       webkit_policy_decision_download(decision);
                       return TRUE;
                     }
                     if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !uri || !is_own_page(uri)) {
                       if (log::enabled(log::Level::Info))
                         log::info(std::string("navigation refused: ") + (uri ? uri : ""));
                       webkit_policy_decision_ignore(decision);
                       return TRUE;
                     }
                     return FALSE;
                   }),
                   nullptr);
  g_signal_connect(w->view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     auto* win = static_cast<Window*>(data);
                     if (event == WEBKIT_LOAD_STARTED)
                       for (const auto& p : win->impl->plugins) p->page_gone(win->label);
                     if (event == WEBKIT_LOAD_FINISHED && log::enabled(log::Level::Info))
                       log::info("page loaded: " + win->label);
                   }),
                   w.get());
  // The driver closes the windows it is done with; the program ends after the last. A page's
  // own close request is a close request like any other.
  g_signal_connect(w->view, "close", G_CALLBACK(+[](WebKitWebView* view, gpointer data) {
                     auto* win = static_cast<Window*>(data);
                     if (!webkit_web_view_is_controlled_by_automation(view) && win->on_close && win->on_close()) return;
                     gtk_widget_destroy(win->window);
                   }),
                   w.get());

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  w->window = window;
  gtk_window_set_title(GTK_WINDOW(window), o.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), o.width, o.height);
  w->fixed_size = !o.resizable;
  if (w->fixed_size) {
    pin_size(GTK_WINDOW(window), o.width, o.height);
    if (!o.decorations) {
      const int s = gtk_widget_get_scale_factor(window);
      w->requested_size = Point{std::int64_t{o.width} * s, std::int64_t{o.height} * s};
    }
  } else if (o.min_width && o.min_height) {
    GdkGeometry geometry{};
    geometry.min_width = *o.min_width;
    geometry.min_height = *o.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_decorated(GTK_WINDOW(window), o.decorations);
  gtk_window_set_focus_on_map(GTK_WINDOW(window), o.focus);
  gtk_window_set_keep_above(GTK_WINDOW(window), o.always_on_top);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), o.skip_taskbar || skip_taskbar_by_default);
  gtk_window_set_skip_pager_hint(GTK_WINDOW(window), o.skip_taskbar);
  if (o.all_workspaces) gtk_window_stick(GTK_WINDOW(window));
  if (o.transparent) {
    GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window));
    if (visual) gtk_widget_set_visual(window, visual);
    gtk_widget_set_app_paintable(window, TRUE);
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(w->view, &clear);
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(w->view));

  g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* win = static_cast<Window*>(data);
                     return win->on_close && win->on_close() ? TRUE : FALSE;
                   }),
                   w.get());
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* win = static_cast<Window*>(data);
                     win->impl->remove_window(win);
                   }),
                   w.get());
  g_signal_connect(window, "configure-event", G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer data) -> gboolean {
                     auto* win = static_cast<Window*>(data);
                     GdkWindow* gdk = gtk_widget_get_window(widget);
                     if (!gdk) return FALSE;
                     GdkRectangle r;
                     gdk_window_get_frame_extents(gdk, &r);
                     const int s = gtk_widget_get_scale_factor(widget);
                     if (win->requested_position && win->requested_position->x == std::int64_t{r.x} * s &&
                         win->requested_position->y == std::int64_t{r.y} * s)
                       win->requested_position.reset();
                     if (win->requested_size && win->requested_size->x == std::int64_t{r.width} * s &&
                         win->requested_size->y == std::int64_t{r.height} * s)
                       win->requested_size.reset();
                     return FALSE;
                   }),
                   w.get());
  g_signal_connect(window, "notify::is-active", G_CALLBACK(+[](GObject* obj, GParamSpec*, gpointer data) {
                     auto* win = static_cast<Window*>(data);
                     if (win->on_active) win->on_active(gtk_window_is_active(GTK_WINDOW(obj)) != FALSE);
                   }),
                   w.get());
  // No menu bar on Linux; its key equivalents: Ctrl+Q quits, Ctrl+W closes the window.
  g_signal_connect(window, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* key, gpointer data) -> gboolean {
                     auto* win = static_cast<Window*>(data);
                     const auto mods = key->state & gtk_accelerator_get_default_mod_mask();
                     if (mods != GDK_CONTROL_MASK) return FALSE;
                     const guint k = gdk_keyval_to_lower(key->keyval);
                     if (k == GDK_KEY_q) {
                       win->impl->shell->quit(0);
                       return TRUE;
                     }
                     if (k == GDK_KEY_w) {
                       if (!win->on_close || !win->on_close()) gtk_widget_destroy(win->window);
                       return TRUE;
                     }
                     return FALSE;
                   }),
                   w.get());

  log::info("window created: " + o.label);
  webkit_web_view_load_uri(w->view, page_url(o.path).c_str());
  gtk_widget_show(GTK_WIDGET(w->view));
  if (o.visible) gtk_widget_show(window);
  windows.push_back(std::move(w));
  return std::nullopt;
}

void Shell::Impl::remove_window(Window* w) {
  for (const auto& p : plugins) p->page_gone(w->label);
  for (auto it = windows.begin(); it != windows.end(); ++it) {
    if (it->get() != w) continue;
    windows.erase(it);
    break;
  }
  if (windows.empty() && running) shell->quit(0);
}

// ---------------------------------------------------------------------------------------------
// The bridge: one message per command call, answered through the reply object.

namespace {

struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* js;
  // The page wrapper sends its message as one JSON text and gets one text back, parsed by the
  // page: far cheaper for large replies than a JS value built here and copied across processes
  // property by property. A message sent as a JS value gets a JS value back.
  bool as_text;
};

// The text answer: the value's JSON text, or "!" and the error text (no JSON text starts with
// "!"), NULs included.
std::string text_answer(Reply& r) { return r.ok() ? r.take_json_text() : "!" + r.error(); }

void answer(const std::shared_ptr<PendingReply>& pending, Reply r) {
  if (pending->as_text) {
    // Handed over without a copy; an ASCII text becomes a one-byte-per-character JS string.
    auto* text = new std::string(text_answer(r));
    GBytes* bytes = g_bytes_new_with_free_func(text->data(), text->size(),
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, text);
    JSCValue* value = jsc_value_new_string_from_bytes(pending->js, bytes);
    g_bytes_unref(bytes);
    webkit_script_message_reply_return_value(pending->reply, value);
    g_object_unref(value);
  } else if (r.ok()) {
    const std::string text = r.json_text();
    JSCValue* value = jsc_value_new_from_json(pending->js, text.c_str());
    webkit_script_message_reply_return_value(pending->reply, value);
    g_object_unref(value);
  } else {
    // WebKit takes the text up to its first NUL; keep what follows one visible.
    std::string text;
    for (char c : r.error()) text += c == '\0' ? std::string("\\u0000") : std::string(1, c);
    webkit_script_message_reply_return_error_message(pending->reply, text.c_str());
  }
}

// The length of a JS string without converting it, so a huge one is refused before it is copied.
std::optional<double> js_string_length(JSCValue* value) {
  JSCValue* length = jsc_value_object_get_property(value, "length");
  if (!length) return std::nullopt;
  std::optional<double> n;
  if (jsc_value_is_number(length)) n = jsc_value_to_double(length);
  g_object_unref(length);
  return n;
}

}  // namespace

void Shell::Impl::handle_message(Window* w, JSCValue* value, WebKitScriptMessageReply* reply) {
  const bool as_text = jsc_value_is_string(value);
  auto pending = std::shared_ptr<PendingReply>(
      new PendingReply{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))),
                       as_text},
      [](PendingReply* p) {
        webkit_script_message_reply_unref(p->reply);
        g_object_unref(p->js);
        delete p;
      });
  // Answers go back on the main thread, whichever thread finished the command.
  auto respond = [pending](Reply r) {
    run_on_main([pending, r = std::move(r)]() mutable { answer(pending, std::move(r)); });
  };

  std::string text;
  if (as_text) {
    // A UTF-16 unit is at least one UTF-8 byte: a string longer than the limit in units is too
    // large in bytes as well.
    const auto units = js_string_length(value);
    if (units && *units > double(message_limits.max_bytes))
      return answer(pending, Reply::failure(message_too_large_text(std::size_t(*units), message_limits.max_bytes)));
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    text.assign(data ? data : "", size);
    g_bytes_unref(bytes);
  } else {
    char* json = jsc_value_to_json(value, 0);
    text = json ? json : "null";
    g_free(json);
  }
  const char* uri = webkit_web_view_get_uri(w->view);
  router.route(w->label, uri ? uri : "", std::move(text), std::move(respond));
}

void Shell::Impl::deliver_event(const std::string& event, const Json& payload, const Json& stream) {
  const std::string script = page_event_script(event, payload, stream);
  run_on_main([this, script] {
    for (const auto& w : windows)
      webkit_web_view_evaluate_javascript(w->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

// ---------------------------------------------------------------------------------------------

namespace {

// The plug-in behind "plugin:event|…": an event a page emits reaches every window and the native
// listeners.
class EventPlugin : public Plugin {
 public:
  explicit EventPlugin(EventBus& bus) : bus_(bus) {}
  std::string_view name() const override { return "event"; }
  bool is_async(std::string_view) const override { return false; }
  std::optional<Reply> handle(std::string_view command, const Json& args, const Caller&) override {
    if (command != "emit") return std::nullopt;
    auto event = args.find("event");
    if (event == args.end() || !event->is_string() || event->get<std::string>().empty())
      return Reply::failure("invalid args `event` for command `emit`: expected a non-empty event name");
    bus_.emit(event->get<std::string>(), args.contains("payload") ? args["payload"] : Json(nullptr));
    return Reply::success();
  }

 private:
  EventBus& bus_;
};

}  // namespace

Shell::Shell(ShellOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = options;
  impl_->shell = this;
  impl_->events.set_page_sink(
      [impl = impl_.get()](const std::string& event, const Json& payload, const Json& stream) {
        impl->deliver_event(event, payload, stream);
      });
  add_plugin(std::make_unique<EventPlugin>(impl_->events));
}

Shell::~Shell() = default;

void Shell::add_plugin(std::unique_ptr<Plugin> plugin) { impl_->plugins.push_back(std::move(plugin)); }
Dispatcher& Shell::dispatcher() { return impl_->dispatcher; }
EventBus& Shell::events() { return impl_->events; }
void Shell::set_setup(std::function<void(Shell&)> setup) { impl_->setup = std::move(setup); }
const AppConfig& Shell::config() const { return impl_->config; }

int Shell::run(AppConfig config, std::string& error) {
  impl_->config = std::move(config);
  for (const auto& p : impl_->plugins) {
    if (auto e = p->init()) {
      error = *e;
      return 1;
    }
  }
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) {
    error = "cannot open the X11 display";
    return 1;
  }
  impl_->create_context();
  for (const auto& w : impl_->config.windows) {
    if (auto e = impl_->create_window(w)) {
      error = *e;
      return 1;
    }
  }
  impl_->running = true;
  if (impl_->setup) impl_->setup(*this);
  if (impl_->running) gtk_main();
  impl_->running = false;
  return impl_->exit_status;
}

void Shell::quit(int status) {
  impl_->exit_status = status;
  if (impl_->running) {
    impl_->running = false;
    gtk_main_quit();
  }
}

void Shell::run_on_main(std::function<void()> fn) {
  if (g_main_context_is_owner(g_main_context_default())) return fn();
  auto* heap = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      g_main_context_default(), G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

WindowError Shell::create_window(const WindowOptions& options) { return impl_->create_window(options); }

bool Shell::has_window(const std::string& label) const { return impl_->find(label) != nullptr; }

std::vector<std::string> Shell::window_labels() const {
  std::vector<std::string> out;
  for (const auto& w : impl_->windows) out.push_back(w->label);
  return out;
}

namespace {
std::string no_window(const std::string& label) { return "window not found: " + label; }
}  // namespace

WindowError Shell::show(const std::string& label) {
  auto* w = impl_->find(label);
  if (!w) return no_window(label);
  gtk_widget_show(w->window);
  return std::nullopt;
}

WindowError Shell::hide(const std::string& label) {
  auto* w = impl_->find(label);
  if (!w) return no_window(label);
  gtk_widget_hide(w->window);
  return std::nullopt;
}

WindowError Shell::focus(const std::string& label) {
  auto* w = impl_->find(label);
  if (!w) return no_window(label);
  // A real timestamp, so the window manager does not refuse the activation as stale.
  guint32 time = gtk_get_current_event_time();
  GdkWindow* gdk = gtk_widget_get_window(w->window);
  if (time == GDK_CURRENT_TIME && gdk && GDK_IS_X11_WINDOW(gdk)) time = gdk_x11_get_server_time(gdk);
  gtk_window_present_with_time(GTK_WINDOW(w->window), time);
  return std::nullopt;
}

std::optional<bool> Shell::is_visible(const std::string& label) const {
  auto* w = impl_->find(label);
  if (!w) return std::nullopt;
  return gtk_widget_get_visible(w->window) != FALSE;
}

std::optional<bool> Shell::is_minimized(const std::string& label) const {
  auto* w = impl_->find(label);
  if (!w) return std::nullopt;
  GdkWindow* gdk = gtk_widget_get_window(w->window);
  return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

namespace {

// The window's frame on the desktop in physical pixels: as the window system reports it once
// mapped, else where GTK will place it.
MonitorRect outer_frame(GtkWidget* window) {
  const int s = gtk_widget_get_scale_factor(window);
  GdkRectangle r{};
  GdkWindow* gdk = gtk_widget_get_window(window);
  if (gdk && gtk_widget_get_mapped(window)) {
    gdk_window_get_frame_extents(gdk, &r);
  } else {
    gtk_window_get_position(GTK_WINDOW(window), &r.x, &r.y);
    gtk_window_get_size(GTK_WINDOW(window), &r.width, &r.height);
  }
  return {std::int64_t{r.x} * s, std::int64_t{r.y} * s, std::int64_t{r.width} * s, std::int64_t{r.height} * s};
}

}  // namespace

std::optional<Point> Shell::outer_position(const std::string& label) const {
  auto* w = impl_->find(label);
  if (!w) return std::nullopt;
  if (w->requested_position) return w->requested_position;
  const MonitorRect f = outer_frame(w->window);
  return Point{f.x, f.y};
}

std::optional<Point> Shell::outer_size(const std::string& label) const {
  auto* w = impl_->find(label);
  if (!w) return std::nullopt;
  if (w->requested_size) return w->requested_size;
  const MonitorRect f = outer_frame(w->window);
  return Point{f.width, f.height};
}

WindowError Shell::set_position(const std::string& label, Point physical) {
  auto* w = impl_->find(label);
  if (!w) return no_window(label);
  const int s = impl_->scale_of(w);
  gtk_window_move(GTK_WINDOW(w->window), static_cast<int>(physical.x / s), static_cast<int>(physical.y / s));
  w->requested_position = Point{physical.x / s * s, physical.y / s * s};
  return std::nullopt;
}

WindowError Shell::set_logical_position(const std::string& label, Point logical) {
  auto* w = impl_->find(label);
  if (!w) return no_window(label);
  return set_position(label, Point{logical.x * impl_->scale_of(w), logical.y * impl_->scale_of(w)});
}

std::optional<Point> Shell::inner_size(const std::string& label) const {
  auto* w = impl_->find(label);
  if (!w) return std::nullopt;
  // Our windows' frames are drawn by the window manager outside the content, so for undecorated
  // windows inner and outer are the same; a pending request is the size the content will have.
  if (w->requested_size && !gtk_window_get_decorated(GTK_WINDOW(w->window))) return w->requested_size;
  const int s = impl_->scale_of(w);
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(w->window), &width, &height);
  return Point{std::int64_t{width} * s, std::int64_t{height} * s};
}

WindowError Shell::set_size(const std::string& label, int logical_width, int logical_height) {
  auto* w = impl_->find(label);
  if (!w) return no_window(label);
  if (logical_width <= 0 || logical_height <= 0) return "invalid window size";
  if (w->fixed_size) pin_size(GTK_WINDOW(w->window), logical_width, logical_height);
  gtk_window_resize(GTK_WINDOW(w->window), logical_width, logical_height);
  const int s = impl_->scale_of(w);
  if (!gtk_window_get_decorated(GTK_WINDOW(w->window)))
    w->requested_size = Point{std::int64_t{logical_width} * s, std::int64_t{logical_height} * s};
  return std::nullopt;
}

std::optional<MonitorRect> Shell::work_area(const std::string& label) const {
  auto* w = impl_->find(label);
  if (!w) return std::nullopt;
  GdkDisplay* display = gtk_widget_get_display(w->window);
  GdkWindow* gdk = gtk_widget_get_window(w->window);
  GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
  if (!monitor) return std::nullopt;
  GdkRectangle r;
  gdk_monitor_get_workarea(monitor, &r);
  const int s = gdk_monitor_get_scale_factor(monitor);
  return MonitorRect{std::int64_t{r.x} * s, std::int64_t{r.y} * s, std::int64_t{r.width} * s,
                     std::int64_t{r.height} * s};
}

std::optional<std::pair<double, double>> Shell::cursor_position() const {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return std::nullopt;
  GdkScreen* screen = nullptr;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, &screen, &x, &y);
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  const int s = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
  return std::pair<double, double>{double(x) * s, double(y) * s};
}

std::optional<double> Shell::primary_monitor_scale() const {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (!monitor && display && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return std::nullopt;
  return gdk_monitor_get_scale_factor(monitor);
}

WindowError Shell::set_keep_above(const std::string& label, bool above) {
  auto* w = impl_->find(label);
  if (!w) return no_window(label);
  gtk_window_set_keep_above(GTK_WINDOW(w->window), above);
  return std::nullopt;
}

WindowError Shell::set_skip_taskbar(const std::string& label, bool skip) {
  auto* w = impl_->find(label);
  if (!w) return no_window(label);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(w->window), skip);
  return std::nullopt;
}

void Shell::set_taskbar_default(bool skip) { impl_->skip_taskbar_by_default = skip; }

void Shell::on_active_changed(const std::string& label, std::function<void(bool)> handler) {
  if (auto* w = impl_->find(label)) w->on_active = std::move(handler);
}

WindowError Shell::start_dragging(const std::string& label) {
  auto* w = impl_->find(label);
  if (!w) return no_window(label);
  GdkDisplay* display = gtk_widget_get_display(w->window);
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(GTK_WINDOW(w->window), 1, x, y, gtk_get_current_event_time());
  // The window manager moves it now; what we asked for earlier no longer says where it is.
  w->requested_position.reset();
  return std::nullopt;
}

std::optional<double> Shell::scale_factor(const std::string& label) const {
  auto* w = impl_->find(label);
  if (!w) return std::nullopt;
  return impl_->scale_of(w);
}

std::optional<MonitorRect> Shell::primary_monitor() const {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  // A virtual X server may report no primary output; take the first monitor, as GDK's own screen
  // functions do.
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return std::nullopt;
  GdkRectangle r;
  gdk_monitor_get_geometry(monitor, &r);
  const int s = gdk_monitor_get_scale_factor(monitor);
  return MonitorRect{std::int64_t{r.x} * s, std::int64_t{r.y} * s, std::int64_t{r.width} * s,
                     std::int64_t{r.height} * s};
}

void Shell::on_close_request(const std::string& label, std::function<bool()> handler) {
  if (auto* w = impl_->find(label)) w->on_close = std::move(handler);
}

WindowError Shell::destroy_window(const std::string& label) {
  auto* w = impl_->find(label);
  if (!w) return no_window(label);
  GdkDisplay* display = gtk_widget_get_display(w->window);
  gtk_widget_destroy(w->window);
  // Gone from the screen when this returns: what reads the screen next, on a connection of its
  // own, must not find the window still there.
  gdk_display_sync(display);
  return std::nullopt;
}

std::optional<unsigned long> Shell::x11_window(const std::string& label) const {
  auto* w = impl_->find(label);
  GdkWindow* gdk = w ? gtk_widget_get_window(w->window) : nullptr;
  if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return std::nullopt;
  return gdk_x11_window_get_xid(gdk);
}

std::vector<MonitorLayout> Shell::monitors() const {
  std::vector<MonitorLayout> out;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return out;
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle r;
    gdk_monitor_get_geometry(monitor, &r);
    const int s = gdk_monitor_get_scale_factor(monitor);
    out.push_back({{std::int64_t{r.x} * s, std::int64_t{r.y} * s, std::int64_t{r.width} * s, std::int64_t{r.height} * s},
                   s});
  }
  return out;
}

}  // namespace zorvek
