// Keys and clicks reach a page in the order they were made. WebKit hands a view's keys to the page
// one at a time, each once the page has handled the one before, but hands a click on at once: on a
// page that takes keys slower than they come, a click overtakes the keys still queued. So every
// event from the window system passes here first; a button press on a view with keys the page has
// not been seen to receive is held, with all input to that window after it, until the page's own
// count of key events (kept in a script world of ours, out of the page script's reach) catches up.
#include "shell/shell_impl.h"

namespace zorvek {

namespace {

constexpr const char* kWorld = "zorvek-input-order";
constexpr guint kAskAgainMs = 10;
// A page that does not answer at all (stuck in one long task, or its process gone) holds nothing
// for longer than any page may.
constexpr guint kNoAnswerMs = static_cast<guint>(KeyBacklog::kHoldLimit.count());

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
  if (ask_again) g_source_remove(ask_again);
  if (no_answer) g_source_remove(no_answer);
  for (GdkEvent* e : events) gdk_event_free(e);
}

void Shell::Impl::keep_input_order() {
  gdk_event_handler_set(
      +[](GdkEvent* e, gpointer data) { static_cast<Impl*>(data)->route_event(e); }, this, nullptr);
}

void Shell::Impl::count_keys(Window* w) {
  // Trusted events only: page script can make key events of its own, not these.
  WebKitUserScript* script = webkit_user_script_new_for_world(
      "(() => { let n = 0; const count = (e) => { if (e.isTrusted) n++; };"
      " addEventListener('keydown', count, true); addEventListener('keyup', count, true);"
      " globalThis.keysReceived = () => n; })();",
      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(w->view), script);
  webkit_user_script_unref(script);
  // Only keys from the window system are counted here; a key WebKit hands back to GTK because the
  // page did not use it comes through the view again, outside `route_event`.
  auto handed = +[](GtkWidget*, GdkEventKey* key, gpointer data) -> gboolean {
    auto* win = static_cast<Window*>(data);
    if (reinterpret_cast<GdkEvent*>(key) == win->impl->routing_key) win->input.backlog.handed_on();
    return FALSE;
  };
  g_signal_connect(w->view, "key-press-event", G_CALLBACK(handed), w);
  g_signal_connect(w->view, "key-release-event", G_CALLBACK(handed), w);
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
    w->input.events.push_back(gdk_event_copy(e));
    ask_keys_received(w);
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

void Shell::Impl::ask_keys_received(Window* w) {
  if (w->input.asking || w->input.ask_again) return;
  w->input.asking = g_cancellable_new();
  w->input.asked_at = KeyBacklog::Clock::now();
  w->input.no_answer = g_timeout_add(
      kNoAnswerMs,
      +[](gpointer d) -> gboolean {
        auto* win = static_cast<Window*>(d);
        win->input.no_answer = 0;
        g_cancellable_cancel(win->input.asking);
        g_clear_object(&win->input.asking);
        win->input.backlog.page_replaced();
        win->impl->release_held_input(win);
        return G_SOURCE_REMOVE;
      },
      w);
  webkit_web_view_evaluate_javascript(
      w->view, "keysReceived()", -1, kWorld, nullptr, w->input.asking,
      +[](GObject* view, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
        if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
          g_error_free(error);
          return;  // the window is gone, or the page gave no answer in time
        }
        auto* win = static_cast<Window*>(data);
        g_clear_object(&win->input.asking);
        if (win->input.no_answer) g_source_remove(win->input.no_answer);
        win->input.no_answer = 0;
        const bool counted = value && jsc_value_is_number(value);
        const double count = counted ? jsc_value_to_double(value) : 0;
        if (value) g_object_unref(value);
        if (error) g_error_free(error);
        // A view between two pages has no count: what waits goes on, and the next page counts anew.
        if (!counted) win->input.backlog.page_replaced();
        if (!counted || win->input.backlog.caught_up(static_cast<std::uint64_t>(count), win->input.asked_at,
                                                     KeyBacklog::Clock::now())) {
          win->impl->release_held_input(win);
          return;
        }
        win->input.ask_again = g_timeout_add(
            kAskAgainMs,
            +[](gpointer d) -> gboolean {
              auto* again = static_cast<Window*>(d);
              again->input.ask_again = 0;
              again->impl->ask_keys_received(again);
              return G_SOURCE_REMOVE;
            },
            win);
      },
      w);
}

void Shell::Impl::release_held_input(Window* w) {
  while (!w->input.events.empty()) {
    GdkEvent* e = w->input.events.front();
    if (is_press(e->type) && w->input.backlog.pending()) {
      ask_keys_received(w);
      return;
    }
    w->input.events.pop_front();
    deliver(e);
    gdk_event_free(e);
    // What was delivered may have closed the window.
    bool alive = false;
    for (const auto& open : windows) alive = alive || open.get() == w;
    if (!alive) return;
  }
}

}  // namespace zorvek
