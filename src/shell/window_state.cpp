// Window state: shown, focused, minimized, above others, in the taskbar; the window's handlers
// and its X window.
#include "shell/shell_impl.h"

#include <gdk/gdkx.h>

namespace zorvek {

// Maps a hidden window where it was (or where it was moved to meanwhile), on the desktops and
// above the windows it was on and above before: the window manager forgot all three when it was
// withdrawn. The position is asked for before the window is mapped, so the window manager does
// not place it anew.
void Shell::Impl::show_as_before(Window* w) {
  if (gtk_widget_get_visible(w->window)) return;
  GtkWindow* window = GTK_WINDOW(w->window);
  if (w->hidden_at) {
    const int s = scale_of(w);
    gtk_window_move(window, static_cast<int>(w->hidden_at->x / s), static_cast<int>(w->hidden_at->y / s));
    w->requested_position = w->hidden_at;
    w->hidden_at.reset();
  }
  if (w->on_all_workspaces) gtk_window_stick(window);
  gtk_window_set_keep_above(window, w->keep_above);
  // Given with the window as it is mapped, the two can be lost when the window manager is still
  // forgetting the withdrawn window as it comes back (it then drops them from the new one): asked
  // for again, of the window manager itself, once the window is mapped.
  w->restate_when_mapped = true;
  gtk_widget_show(w->window);
}

WindowError Shell::show(const std::string& label) {
  auto* w = impl_->find(label);
  if (!w) return no_window(label);
  impl_->show_as_before(w);
  return std::nullopt;
}

WindowError Shell::hide(const std::string& label) {
  auto* w = impl_->find(label);
  if (!w) return no_window(label);
  // A hidden window has no place on the screen: where it is now is kept as the place it is to
  // be, which moves and resizes while it is hidden start from and showing it returns to.
  if (gtk_widget_get_mapped(w->window)) w->hidden_at = outer_position(label);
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
  impl_->show_as_before(w);
  gtk_window_present_with_time(GTK_WINDOW(w->window), time);
  return std::nullopt;
}

WindowError Shell::set_startup_id(const std::string& label, const std::string& startup_id) {
  auto* w = impl_->find(label);
  if (!w) return no_window(label);
  gtk_window_set_startup_id(GTK_WINDOW(w->window), startup_id.c_str());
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

WindowError Shell::set_keep_above(const std::string& label, bool above) {
  auto* w = impl_->find(label);
  if (!w) return no_window(label);
  gtk_window_set_keep_above(GTK_WINDOW(w->window), above);
  w->keep_above = above;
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

void Shell::on_close_request(const std::string& label, std::function<bool()> handler) {
  if (auto* w = impl_->find(label)) w->on_close = std::move(handler);
}

bool Shell::page_loaded(const std::string& label) const {
  auto* w = impl_->find(label);
  return w && w->page_loaded;
}

void Shell::on_page_loaded(const std::string& label, std::function<void()> handler) {
  if (auto* w = impl_->find(label)) w->on_page_loaded = std::move(handler);
}

void Shell::serve(std::string path, std::function<std::optional<ServedFile>(const std::string&)> make) {
  impl_->served.files[std::move(path)] = std::move(make);
}

std::optional<unsigned long> Shell::x11_window(const std::string& label) const {
  auto* w = impl_->find(label);
  GdkWindow* gdk = w ? gtk_widget_get_window(w->window) : nullptr;
  if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return std::nullopt;
  return gdk_x11_window_get_xid(gdk);
}

}  // namespace zorvek
