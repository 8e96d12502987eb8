// A see-through window without a compositing manager: the X server draws its pixels as they are,
// so what should be transparent shows black, and what should be partly transparent shows
// darkened (blended with black). Cut to its page's surfaces (the X Shape extension), its corners
// and the room between its surfaces show the desktop instead, and its page paints the surfaces
// fully opaque. With a compositing manager the window keeps its whole rectangle, and the manager
// blends it: the page's own see-through surfaces, or, where the page must paint them opaque, the
// whole window at its opacity.
#include "shell/compositing.h"
#include "shell/shell_impl.h"
#include "lib/events.h"

#include <algorithm>
#include <cstdlib>

namespace zorvek {

// Opaque where nothing blends the window with the desktop, and where WebKit does not composite:
// it then blends each repainted area over the window's earlier frames, so a see-through surface
// keeps traces of all that was once drawn under it.
bool Shell::Impl::surfaces_opaque(const Window* w) const {
  return w->transparent && (webkit_compositing_disabled(std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE")) ||
                            !gdk_screen_is_composited(gdk_screen_get_default()));
}

// The page shown now hears it as the event "window-surfaces" ({opaque}).
void Shell::Impl::tell_surfaces(Window* w) {
  const std::string script = page_event_script("window-surfaces", Json{{"opaque", w->opaque_surfaces}}, nullptr);
  webkit_web_view_evaluate_javascript(w->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void Shell::Impl::apply_see_through(Window* w) {
  if (!w->transparent) return;
  if (const bool opaque = surfaces_opaque(w); opaque != w->opaque_surfaces) {
    w->opaque_surfaces = opaque;
    // Pages loaded from now on find it in their window script.
    set_window_script(webkit_web_view_get_user_content_manager(w->view), w);
    tell_surfaces(w);
  }
  const bool blended = gdk_screen_is_composited(gtk_widget_get_screen(w->window));
  // GTK draws a window of a visual with alpha at its opacity itself (rather than through the
  // window property). See-through surfaces of the page carry the opacity themselves.
  gtk_widget_set_opacity(w->window, blended && w->opaque_surfaces ? w->opacity : 1.0);
  if (blended || (!w->outline && !w->awaits_outline)) {
    w->cut_for.reset();
    gtk_widget_shape_combine_region(w->window, nullptr);
    return;
  }
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(w->window), &width, &height);
  w->cut_for = std::make_pair(width, height);
  if (w->awaits_outline) {
    // Its page paints nothing before it has loaded, and sends its outline only then (seconds on
    // a busy machine): till then the whole window would show black. One pixel in its middle, not
    // nothing, since WebKit stops drawing a window none of which shows.
    const cairo_rectangle_int_t middle{width / 2, height / 2, 1, 1};
    cairo_region_t* pixel = cairo_region_create_rectangle(&middle);
    gtk_widget_shape_combine_region(w->window, pixel);
    cairo_region_destroy(pixel);
    return;
  }
  cairo_region_t* region = cairo_region_create();
  for (const auto& r : shape_pixels(*w->outline, 1.0, width, height)) {
    const cairo_rectangle_int_t rect{r.x, r.y, r.width, r.height};
    cairo_region_union_rectangle(region, &rect);
  }
  // An outline measured before the window changed size may leave nothing of it. A window none of
  // which shows is one WebKit stops drawing: its page would never hear of the new size nor send
  // the outline that fits. The whole window until it does.
  gtk_widget_shape_combine_region(w->window, cairo_region_is_empty(region) ? nullptr : region);
  cairo_region_destroy(region);
}

// The outline the page measured stays cut into the window while the window changes size, until
// the page measures it anew: cut again for each new size.
void Shell::Impl::follow_size(Window* w) {
  g_signal_connect(w->window, "size-allocate", G_CALLBACK(+[](GtkWidget* widget, GdkRectangle*, gpointer data) {
                     auto* win = static_cast<Window*>(data);
                     int width = 0;
                     int height = 0;
                     gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
                     if (win->cut_for && *win->cut_for != std::make_pair(width, height))
                       win->impl->apply_see_through(win);
                   }),
                   w);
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
  w->awaits_outline = false;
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
