// Keys and clicks reach a page in the order they were made. WebKit hands a view's keys to the page
// one at a time, each once the page has handled the one before, but hands a click on at once: on a
// page that takes keys slower than they come, a click overtakes the keys still queued. So every
// event from the window system passes here first; a button press on a view with keys the page has
// not taken is held, with all input to that window after it, until the page has reported taking
// them (from a script world of ours, out of the page script's reach) or will not take them.
// A global shortcut comes from the window system on its own way, past every window's queue: its
// action waits likewise, in turn, until every page has taken the keys typed before it.
#include "lib/log.h"
#include "shell/shell_impl.h"

namespace zorvek {

namespace {

constexpr const char* kWorld = "zorvek-input-order";
constexpr const char* kKeyTaken = "zorvekKeyTaken";
// How often the backlog is looked at while input is held, and the page asked again after it answered.
constexpr guint kWatchMs = 10;

bool is_input(GdkEventType type) {
  switch (type) {
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_MOTION_NOTIFY:
    case GDK_SCROLL:
    case GDK_ENTER_NOTIFY:
    case GDK_LEAVE_NOTIFY:
    case GDK_TOUCH_BEGIN:
    case GDK_TOUCH_UPDATE:
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL: return true;
    default: return false;
  }
}

bool is_press(GdkEventType type) {
  return type == GDK_BUTTON_PRESS || type == GDK_2BUTTON_PRESS || type == GDK_3BUTTON_PRESS || type == GDK_TOUCH_BEGIN;
}

}  // namespace

Shell::Impl::HeldInput::~HeldInput() {
  if (asking) {
    g_cancellable_cancel(asking);
    g_object_unref(asking);
  }
  if (watch) g_source_remove(watch);
  for (GdkEvent* e : events) gdk_event_free(e);
}

void Shell::Impl::keep_input_order() {
  gdk_event_handler_set(
      +[](GdkEvent* e, gpointer data) { static_cast<Impl*>(data)->route_event(e); }, this, nullptr);
}

void Shell::Impl::count_keys(Window* w) {
  // Trusted events only: page script can make key events of its own, not these. The handler is
  // seen only in our world, so page script cannot report a key either; the report carries nothing.
  WebKitUserContentManager* ucm = webkit_web_view_get_user_content_manager(w->view);
  webkit_user_content_manager_register_script_message_handler_in_world(ucm, kKeyTaken, kWorld);
  g_signal_connect(ucm, (std::string("script-message-received::") + kKeyTaken).c_str(),
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data) {
                     auto* win = static_cast<Window*>(data);
                     win->input.backlog.taken(KeyBacklog::Clock::now());
                     if (!win->input.events.empty()) win->impl->release_held_input(win);
                     if (!win->impl->after_keys.empty()) win->impl->run_after_keys();
                   }),
                   w);
  WebKitUserScript* script = webkit_user_script_new_for_world(
      "(() => { const handler = webkit.messageHandlers.zorvekKeyTaken;"
      " const taken = (e) => { if (e.isTrusted) handler.postMessage(0); };"
      " addEventListener('keydown', taken, true); addEventListener('keyup', taken, true); })();",
      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);
  // Only keys from the window system are counted here; a key WebKit hands back to GTK because the
  // page did not use it comes through the view again, outside `route_event`.
  auto handed = +[](GtkWidget*, GdkEventKey* key, gpointer data) -> gboolean {
    auto* win = static_cast<Window*>(data);
    if (reinterpret_cast<GdkEvent*>(key) == win->impl->routing_key)
      win->input.backlog.handed_on(KeyBacklog::Clock::now(), key->is_modifier);
    return FALSE;
  };
  g_signal_connect(w->view, "key-press-event", G_CALLBACK(handed), w);
  g_signal_connect(w->view, "key-release-event", G_CALLBACK(handed), w);
  g_signal_connect(w->view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
                     auto* win = static_cast<Window*>(data);
                     win->impl->input_page_replaced(win, "its web process ended");
                   }),
                   w);
}

Shell::Impl::Window* Shell::Impl::input_target(const GdkEvent* e) const {
  if (!is_input(e->type) || !e->any.window) return nullptr;
  GdkWindow* top = gdk_window_get_toplevel(e->any.window);
  for (const auto& w : windows)
    if (gtk_widget_get_window(w->window) == top) return w.get();
  return nullptr;
}

void Shell::Impl::route_event(GdkEvent* e) {
  Window* w = input_target(e);
  if (w && (!w->input.events.empty() || (is_press(e->type) && w->input.backlog.pending()))) {
    if (w->input.events.empty() && log::enabled(log::Level::Debug))
      log::debug("input to " + w->label + " waits for " + std::to_string(w->input.backlog.waiting()) +
                 " keys its page has not taken");
    w->input.events.push_back(gdk_event_copy(e));
    watch_held_input(w);
    return;
  }
  deliver(e);
}

void Shell::Impl::deliver(GdkEvent* e) {
  const bool key = e->type == GDK_KEY_PRESS || e->type == GDK_KEY_RELEASE;
  GdkEvent* outer = routing_key;
  if (key) routing_key = e;
  gtk_main_do_event(e);
  if (key) routing_key = outer;
}

void Shell::Impl::watch_held_input(Window* w) {
  if (w->input.watch) return;
  // A question still out from the last watch is answered in its time: one at a time.
  if (!w->input.asking) ask_answers(w);
  w->input.watch = g_timeout_add(
      kWatchMs,
      +[](gpointer d) -> gboolean {
        auto* win = static_cast<Window*>(d);
        if (win->input.backlog.silent(KeyBacklog::Clock::now())) {
          win->impl->let_held_input_go(win, "the page took no key for a long time");
          win->input.backlog.let_go(KeyBacklog::Release::Silent);
        }
        Impl* impl = win->impl;
        impl->release_held_input(win);
        if (impl->open(win)) impl->run_after_keys();
        if (!impl->open(win)) return G_SOURCE_REMOVE;  // gone, and its timer with it
        if (win->input.events.empty() && !impl->awaits_keys(win)) {
          win->input.watch = 0;
          return G_SOURCE_REMOVE;
        }
        if (!win->input.asking) impl->ask_answers(win);
        return G_SOURCE_CONTINUE;
      },
      w);
}

// A page stuck in a long task answers late, and a page between two documents or without its
// process not at all; one that answers at once and still takes no key will not take the rest.
void Shell::Impl::ask_answers(Window* w) {
  w->input.asking = g_cancellable_new();
  w->input.asked_at = KeyBacklog::Clock::now();
  webkit_web_view_evaluate_javascript(
      w->view, "0", -1, kWorld, nullptr, w->input.asking,
      +[](GObject* view, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
        if (value) g_object_unref(value);
        if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
          g_error_free(error);
          return;  // the window is gone
        }
        auto* win = static_cast<Window*>(data);
        g_clear_object(&win->input.asking);
        if (error) {
          const std::string why = std::string("the page cannot answer (") + error->message + ")";
          g_error_free(error);
          win->impl->input_page_replaced(win, why.c_str());
          return;
        }
        if (win->input.backlog.stalled(win->input.asked_at, KeyBacklog::Clock::now())) {
          win->impl->let_held_input_go(win, "the page answers at once yet took no key");
          win->input.backlog.let_go(KeyBacklog::Release::Stalled);
          Impl* impl = win->impl;
          impl->release_held_input(win);
          impl->run_after_keys();
        }
      },
      w);
}

void Shell::Impl::let_held_input_go(Window* w, const char* why) {
  if ((w->input.events.empty() && !awaits_keys(w)) || !w->input.backlog.pending() || !log::enabled(log::Level::Debug))
    return;
  log::debug("input to " + w->label + " goes ahead of " + std::to_string(w->input.backlog.waiting()) +
             " keys its page has not taken: " + why);
}

void Shell::Impl::input_page_replaced(Window* w, const char* why) {
  let_held_input_go(w, why);
  w->input.backlog.page_replaced();
  release_held_input(w);
  run_after_keys();
}

void Shell::Impl::release_held_input(Window* w) {
  while (!w->input.events.empty()) {
    GdkEvent* e = w->input.events.front();
    if (is_press(e->type) && w->input.backlog.pending()) return;
    w->input.events.pop_front();
    deliver(e);
    gdk_event_free(e);
    // What was delivered may have closed the window.
    if (!open(w)) return;
  }
}

void Shell::after_keys_taken(std::function<void()> action) { impl_->queue_after_keys(std::move(action)); }

void Shell::Impl::queue_after_keys(std::function<void()> action) {
  AfterKeys waiting{{}, std::move(action)};
  for (const auto& w : windows)
    if (!w->input.backlog.took(w->input.backlog.mark())) waiting.marks.emplace_back(w->serial, w->input.backlog.mark());
  if (waiting.marks.empty() && after_keys.empty()) return waiting.action();
  after_keys.push_back(std::move(waiting));
  // What waited for a window closed since has nothing left to wait for.
  run_after_keys();
  for (const auto& w : windows)
    if (awaits_keys(w.get())) watch_held_input(w.get());
}

bool Shell::Impl::awaits_keys(const Window* w) const {
  for (const auto& waiting : after_keys)
    for (const auto& [serial, mark] : waiting.marks)
      if (serial == w->serial && !w->input.backlog.took(mark)) return true;
  return false;
}

void Shell::Impl::run_after_keys() {
  if (!running) return;  // the loop has ended: nothing acts any more
  const auto ready = [this](const AfterKeys& waiting) {
    for (const auto& [serial, mark] : waiting.marks)
      for (const auto& w : windows)
        if (w->serial == serial && !w->input.backlog.took(mark)) return false;
    return true;  // a window closed took its keys with it
  };
  while (!after_keys.empty() && ready(after_keys.front())) {
    auto action = std::move(after_keys.front().action);
    after_keys.pop_front();
    action();
  }
}

}  // namespace zorvek
