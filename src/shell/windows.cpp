// Windows: the top-level GTK window around each web view, its hints and its signals; the list of
// windows and their creation and removal.
#include "shell/acl.h"
#include "shell/shell_impl.h"
#include "lib/log.h"

namespace zorvek {

// Refuses a label already in use before building anything, so a failed call leaves nothing behind.
// The window joins `windows` only at the end, so while it is built, find and the compositing
// handler's loop over `windows` do not see it.
WindowError Shell::Impl::create_window(const WindowOptions& o) {
  if (find(o.label)) return "a window with label `" + o.label + "` already exists";
  auto w = std::make_unique<Window>();
  w->impl = this;
  // The counter only grows, so a window made after another was removed gets a new serial even
  // under the same label.
  w->serial = ++windows_made;
  w->label = o.label;
  w->transparent = o.transparent;
  // Only a transparent window that is to be outlined waits for its page's outline; without a
  // compositing manager, apply_see_through keeps it cut to a single pixel until then.
  w->awaits_outline = o.transparent && o.outlined;

  create_web_view(w.get());

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  w->window = window;
  gtk_window_set_title(GTK_WINDOW(window), o.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), o.width, o.height);
  w->fixed_size = !o.resizable;
  // A fixed size is pinned, and for an undecorated window it is also kept as a pending request in
  // physical pixels: 400 × 300 at scale 2 gives 800 × 600. The configure handler drops the request
  // once the frame extents report that size; for a decorated window they include the decorations.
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
  w->keep_above = o.always_on_top;
  w->on_all_workspaces = o.all_workspaces;
  // The program-wide default can only hide a window from the taskbar; the pager hint follows the
  // window's own option alone.
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), o.skip_taskbar || skip_taskbar_by_default);
  gtk_window_set_skip_pager_hint(GTK_WINDOW(window), o.skip_taskbar);
  if (o.all_workspaces) gtk_window_stick(GTK_WINDOW(window));
  if (o.transparent) {
    // The screen hook is connected once per shell, however many transparent windows there are; the
    // size hook is connected per window.
    follow_compositing_manager(window);
    follow_size(w.get());
    GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window));
    if (visual) gtk_widget_set_visual(window, visual);
    // GTK paints no background for the window and the view's background is fully clear, so only
    // what the page draws is opaque.
    gtk_widget_set_app_paintable(window, TRUE);
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(w->view, &clear);
    // Cut before it is first shown: a window shaped later shows unshaped for a moment.
    apply_see_through(w.get());
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(w->view));

  // Returning TRUE keeps the window. A close handler that answers true vetoes the close; with no
  // handler, or one that answers false, GTK destroys the window.
  g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* win = static_cast<Window*>(data);
                     return win->on_close && win->on_close() ? TRUE : FALSE;
                   }),
                   w.get());
  // remove_window frees the Window itself, so nothing may touch `win` once it returns.
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* win = static_cast<Window*>(data);
                     win->impl->remove_window(win);
                   }),
                   w.get());
  // Acts only after show_as_before has set the flag, asking the mapped window for sticking and
  // keep-above again. FALSE lets other handlers see the event.
  g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer data) -> gboolean {
                     auto* win = static_cast<Window*>(data);
                     if (!win->restate_when_mapped) return FALSE;
                     win->restate_when_mapped = false;
                     if (win->on_all_workspaces) gtk_window_stick(GTK_WINDOW(widget));
                     gtk_window_set_keep_above(GTK_WINDOW(widget), win->keep_above);
                     return FALSE;
                   }),
                   w.get());
  // Compares in physical pixels: a position asked for as (200, 100) at scale 2 is reached when the
  // frame is reported at (100, 50), which clears the pending request; any other frame leaves it
  // pending.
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
                     // Lock keys fall outside the default mask, so Caps Lock or Num Lock do not
                     // spoil the match, while Shift or Alt together with Ctrl do. Lowering the
                     // keyval lets Q count as q.
                     const auto mods = key->state & gtk_accelerator_get_default_mod_mask();
                     if (mods != GDK_CONTROL_MASK) return FALSE;
                     const guint k = gdk_keyval_to_lower(key->keyval);
                     if (k == GDK_KEY_q) {
                       win->impl->shell->quit(0);
                       return TRUE;
                     }
                     if (k == GDK_KEY_w) {
                       // Asks the close handler just as a close from the window manager does.
                       // Destroying the window runs remove_window, which frees `win`.
                       if (!win->on_close || !win->on_close()) gtk_widget_destroy(win->window);
                       return TRUE;
                     }
                     return FALSE;
                   }),
                   w.get());

  log::info("window created: " + o.label);
  webkit_web_view_load_uri(w->view, (own_origin() + o.path).c_str());
  gtk_widget_show(GTK_WIDGET(w->view));
  if (o.visible) gtk_widget_show(window);
  windows.push_back(std::move(w));
  return std::nullopt;
}

void Shell::Impl::remove_window(Window* w) {
  // Plugins hear of the page while the window is still listed. Erasing it destroys the Window, so
  // `w` is not used after the loop.
  for (const auto& p : plugins) p->page_gone(w->label);
  for (auto it = windows.begin(); it != windows.end(); ++it) {
    if (it->get() != w) continue;
    windows.erase(it);
    break;
  }
  // What waited for its keys waits no more.
  run_after_keys();
  // Closing the last window quits, but only while `running` is set.
  if (windows.empty() && running) shell->quit(0);
}

WindowError Shell::create_window(const WindowOptions& options) { return impl_->create_window(options); }

bool Shell::has_window(const std::string& label) const { return impl_->find(label) != nullptr; }

std::vector<std::string> Shell::window_labels() const {
  std::vector<std::string> out;
  for (const auto& w : impl_->windows) out.push_back(w->label);
  return out;
}

WindowError Shell::destroy_window(const std::string& label) {
  auto* w = impl_->find(label);
  if (!w) return no_window(label);
  // The display is taken first because destroying the window runs remove_window, which frees `w`.
  GdkDisplay* display = gtk_widget_get_display(w->window);
  gtk_widget_destroy(w->window);
  // Gone from the screen when this returns: what reads the screen next, on a connection of its
  // own, must not find the window still there.
  gdk_display_sync(display);
  return std::nullopt;
}

}  // namespace zorvek
