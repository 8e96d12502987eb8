// The desktop's monitors and the pointer, in physical pixels.
#include "shell/shell.h"

#include <gtk/gtk.h>

namespace zorvek {

std::optional<MonitorRect> Shell::primary_monitor() const {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  // A virtual X server may report no primary output; take the first monitor, as GDK's own screen
  // functions do.
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // With no monitor at all, the result is empty.
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return std::nullopt;
  GdkRectangle r;
  gdk_monitor_get_geometry(monitor, &r);
  // GDK geometry is in scaled units; multiplying by the integer scale factor gives physical
  // pixels, in 64 bits so the product cannot overflow. At scale 2, a 1920x1080 rectangle at x 1920
  // becomes 3840x2160 at x 3840.
  const int s = gdk_monitor_get_scale_factor(monitor);
  return MonitorRect{std::int64_t{r.x} * s, std::int64_t{r.y} * s, std::int64_t{r.width} * s,
                     std::int64_t{r.height} * s};
}

std::vector<MonitorLayout> Shell::monitors() const {
  std::vector<MonitorLayout> out;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return out;
  // Each monitor is scaled by its own factor, which is returned beside its rectangle; with no
  // display the list is empty.
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle r;
    gdk_monitor_get_geometry(monitor, &r);
    const int s = gdk_monitor_get_scale_factor(monitor);
    out.push_back(
        {{std::int64_t{r.x} * s, std::int64_t{r.y} * s, std::int64_t{r.width} * s, std::int64_t{r.height} * s}, s});
  }
  return out;
}

std::optional<double> Shell::primary_monitor_scale() const {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  // The same fallback to the first monitor as in primary_monitor; the integer factor is returned
  // as a double.
  if (!monitor && display && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return std::nullopt;
  return gdk_monitor_get_scale_factor(monitor);
}

std::optional<std::pair<double, double>> Shell::cursor_position() const {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  // No seat or no pointer device gives no position.
  if (!pointer) return std::nullopt;
  GdkScreen* screen = nullptr;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, &screen, &x, &y);
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  // The pointer position is scaled by the factor of the monitor reported at that point, or by 1
  // when none is returned.
  const int s = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
  return std::pair<double, double>{double(x) * s, double(y) * s};
}

}  // namespace zorvek
