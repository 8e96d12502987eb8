// A see-through window without a compositing manager: the X server draws its pixels as they are,
// so what should be transparent shows black, and what should be partly transparent shows
// darkened. Cut to its page's surfaces (the X Shape extension), its corners and the room between
// its surfaces show the desktop instead, and the surfaces are drawn fully opaque. With a
// compositing manager the window keeps its whole rectangle and its opacity, and the manager
// blends it.
#include "shell/shell_impl.h"

#include <algorithm>

namespace zorvek {

void Shell::Impl::apply_see_through(Window* w) {
  if (!w->transparent) return;
  const bool blended = gdk_screen_is_composited(gtk_widget_get_screen(w->window));
  // GTK draws a window of a visual with alpha at its opacity itself (rather than through the
  // window property).
  gtk_widget_set_opacity(w->window, blended ? w->opacity : 1.0);
  if (blended || !w->outline) {
    gtk_widget_shape_combine_region(w->window, nullptr);
    return;
  }
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(w->window), &width, &height);
  cairo_region_t* region = cairo_region_create();
  for (const auto& r : shape_pixels(*w->outline, 1.0, width, height)) {
    const cairo_rectangle_int_t rect{r.x, r.y, r.width, r.height};
    cairo_region_union_rectangle(region, &rect);
  }
  gtk_widget_shape_combine_region(w->window, region);
  cairo_region_destroy(region);
}

// A compositing manager may start or stop while the program runs.
void Shell::Impl::follow_compositing_manager(GtkWidget* window) {
  if (following_compositing_manager) return;
  following_compositing_manager = true;
  g_signal_connect(gtk_widget_get_screen(window), "composited-changed", G_CALLBACK(+[](GdkScreen*, gpointer data) {
                     auto* impl = static_cast<Impl*>(data);
                     for (const auto& w : impl->windows) impl->apply_see_through(w.get());
                   }),
                   this);
}

WindowError Shell::set_outline(const std::string& label, std::optional<std::vector<RoundedRect>> outline) {
  auto* w = impl_->find(label);
  if (!w) return no_window(label);
  w->outline = std::move(outline);
  impl_->apply_see_through(w);
  return std::nullopt;
}

WindowError Shell::set_opacity(const std::string& label, double opacity) {
  auto* w = impl_->find(label);
  if (!w) return no_window(label);
  w->opacity = std::clamp(opacity, 0.0, 1.0);
  impl_->apply_see_through(w);
  return std::nullopt;
}

}  // namespace zorvek
