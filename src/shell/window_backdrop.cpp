// A picture shown under a see-through window's page, wherever the page has drawn nothing yet (a
// selection window shows the frozen screen from its first frame, before its page has painted).
// It lives on the X server as the window's background: the server shows it the moment the window
// is mapped (before the view has anything to draw), and laying it under each frame is the
// server's work, not a copy of its pixels.
#include "shell/shell_impl.h"

#include <cairo-xlib.h>
#include <gdk/gdkx.h>

#include <cmath>

namespace zorvek {

Shell::Impl::Window::~Window() {
  if (backdrop) cairo_surface_destroy(backdrop);
  if (window_script) webkit_user_script_unref(window_script);
  if (revive) g_source_remove(revive);
}

WindowError Shell::set_backdrop(const std::string& label, std::optional<Backdrop> picture) {
  auto* w = impl_->find(label);
  if (!w) return no_window(label);
  if (picture && (!picture->bgrx || picture->width <= 0 || picture->height <= 0 ||
                  picture->bgrx->size() < std::size_t(picture->width) * std::size_t(picture->height) * 4))
    return "the backdrop's picture is incomplete";
  gtk_widget_realize(w->window);
  GdkWindow* gdk = gtk_widget_get_window(w->window);
  if (w->backdrop) {
    if (GDK_IS_X11_WINDOW(gdk)) XSetWindowBackgroundPixmap(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk), None);
    cairo_surface_destroy(w->backdrop);
    w->backdrop = nullptr;
  }
  if (!picture) return std::nullopt;

  // Pixels of the picture per logical pixel of the window.
  const double density = impl_->scale_of(w) / picture->magnify;
  w->backdrop = gdk_window_create_similar_surface(gdk, CAIRO_CONTENT_COLOR_ALPHA,
                                                  static_cast<int>(std::ceil(picture->width / density)),
                                                  static_cast<int>(std::ceil(picture->height / density)));
  // Blue, green, red, unused in memory is cairo's 24-bit format on a little-endian machine.
  cairo_surface_t* pixels = cairo_image_surface_create_for_data(const_cast<unsigned char*>(picture->bgrx->data()),
                                                                CAIRO_FORMAT_RGB24, picture->width, picture->height,
                                                                picture->width * 4);
  cairo_t* cr = cairo_create(w->backdrop);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_scale(cr, 1 / density, 1 / density);
  cairo_set_source_surface(cr, pixels, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  cairo_identity_matrix(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_set_source_rgba(cr, picture->dim_red, picture->dim_green, picture->dim_blue, picture->dim_alpha);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(pixels);

  // The window's background on the server, shown before the program draws anything (GDK would
  // give it no background for a picture it does not consider its own).
  cairo_surface_flush(w->backdrop);
  if (GDK_IS_X11_WINDOW(gdk) && cairo_surface_get_type(w->backdrop) == CAIRO_SURFACE_TYPE_XLIB &&
      cairo_xlib_surface_get_depth(w->backdrop) == gdk_visual_get_depth(gdk_window_get_visual(gdk)))
    XSetWindowBackgroundPixmap(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk),
                               cairo_xlib_surface_get_drawable(w->backdrop));
  if (!w->draws_backdrop) {
    w->draws_backdrop = true;
    // After the window's own drawing: the view copies its pixels in, transparent ones included,
    // so the picture is laid behind what it drew.
    g_signal_connect_after(w->window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer data) -> gboolean {
                             auto* win = static_cast<Impl::Window*>(data);
                             if (!win->backdrop) return FALSE;
                             cairo_save(cr);
                             cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OVER);
                             cairo_set_source_surface(cr, win->backdrop, 0, 0);
                             cairo_paint(cr);
                             cairo_restore(cr);
                             return FALSE;
                           }),
                           w);
  }
  gtk_widget_queue_draw(w->window);
  return std::nullopt;
}

}  // namespace zorvek
