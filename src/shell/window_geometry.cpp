// Window geometry: position, size and scale, in physical pixels unless said otherwise.
#include "shell/shell_impl.h"

namespace zorvek {

// Equal minimum and maximum hints fix both dimensions. The flags tell GTK which fields of
// `geometry` to read, so the zeroed fields are ignored.
void pin_size(GtkWindow* window, int width, int height) {
  GdkGeometry geometry{};
  geometry.min_width = geometry.max_width = width;
  geometry.min_height = geometry.max_height = height;
  gtk_window_set_geometry_hints(window, nullptr, &geometry, GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

namespace {

// The window's frame on the desktop in physical pixels: as the window system reports it once
// mapped, else where GTK will place it.
MonitorRect outer_frame(GtkWidget* window) {
  const int s = gtk_widget_get_scale_factor(window);
  GdkRectangle r{};
  GdkWindow* gdk = gtk_widget_get_window(window);
  // Frame extents include the window manager's decorations and exist only once the window is
  // mapped. Before that, GTK's own position and size are used. Either way the values are logical,
  // so for example at scale 2 a frame at (100, 50) of 400×300 becomes (200, 100, 800, 600).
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
  // A hidden window answers with where it will reappear, ahead of `requested_position`, which news
  // of the withdrawn window may clear.
  if (w->hidden_at) return w->hidden_at;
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
  // GTK moves in logical pixels, so the division truncates. The recorded point is where the window
  // actually lands: at scale 2, x = 301 moves to logical 150 and records 300.
  gtk_window_move(GTK_WINDOW(w->window), static_cast<int>(physical.x / s), static_cast<int>(physical.y / s));
  w->requested_position = Point{physical.x / s * s, physical.y / s * s};
  // A hidden window is moved only in its record, so it reappears at the new place.
  if (w->hidden_at) w->hidden_at = w->requested_position;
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
  // Falls back to GTK's logical content size, scaled to physical pixels.
  const int s = impl_->scale_of(w);
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(w->window), &width, &height);
  return Point{std::int64_t{width} * s, std::int64_t{height} * s};
}

WindowError Shell::set_size(const std::string& label, int logical_width, int logical_height) {
  auto* w = impl_->find(label);
  if (!w) return no_window(label);
  // Zero or negative sizes are refused before GTK is asked anything.
  if (logical_width <= 0 || logical_height <= 0) return "invalid window size";
  // Pinned before resizing, since hints still pinned to the old size would hold the window there.
  if (w->fixed_size) pin_size(GTK_WINDOW(w->window), logical_width, logical_height);
  gtk_window_resize(GTK_WINDOW(w->window), logical_width, logical_height);
  const int s = impl_->scale_of(w);
  // Only undecorated windows record a pending size: their outer size equals the content size. A
  // decorated frame's size is not known in advance, so queries wait for the window system.
  if (!gtk_window_get_decorated(GTK_WINDOW(w->window)))
    w->requested_size = Point{std::int64_t{logical_width} * s, std::int64_t{logical_height} * s};
  return std::nullopt;
}

std::optional<double> Shell::scale_factor(const std::string& label) const {
  auto* w = impl_->find(label);
  if (!w) return std::nullopt;
  return impl_->scale_of(w);
}

std::optional<MonitorRect> Shell::work_area(const std::string& label) const {
  auto* w = impl_->find(label);
  if (!w) return std::nullopt;
  GdkDisplay* display = gtk_widget_get_display(w->window);
  GdkWindow* gdk = gtk_widget_get_window(w->window);
  // A window not yet realized has no GDK window and so no monitor, and gets no answer.
  GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
  if (!monitor) return std::nullopt;
  GdkRectangle r;
  gdk_monitor_get_workarea(monitor, &r);
  // The monitor's own scale converts its work area, not the window's.
  const int s = gdk_monitor_get_scale_factor(monitor);
  return MonitorRect{std::int64_t{r.x} * s, std::int64_t{r.y} * s, std::int64_t{r.width} * s,
                     std::int64_t{r.height} * s};
}

}  // namespace zorvek
