// What the main button does in a window while its page cannot hear it yet (the page is still
// loading): kept, so the page can take it up once it is there.
#include "shell/shell_impl.h"

namespace zorvek {

WindowError Shell::record_pointer(const std::string& label, bool on) {
  auto* w = impl_->find(label);
  if (!w) return no_window(label);
  for (auto [widget, id] : w->pointer_handlers) g_signal_handler_disconnect(widget, id);
  w->pointer_handlers.clear();
  w->pointer.reset();
  if (!on) return std::nullopt;
  w->pointer = PointerRecord{};
  // On the view, seen before its own handlers and passed on to them, and on the window around it.
  auto pressed = +[](GtkWidget*, GdkEventButton* e, gpointer data) -> gboolean {
    auto& record = static_cast<Impl::Window*>(data)->pointer;
    if (record && e->button == GDK_BUTTON_PRIMARY && e->type == GDK_BUTTON_PRESS) {
      record->down = record->at = std::pair{e->x, e->y};
      record->released = false;
    }
    return FALSE;
  };
  auto moved = +[](GtkWidget*, GdkEventMotion* e, gpointer data) -> gboolean {
    auto& record = static_cast<Impl::Window*>(data)->pointer;
    if (record) record->at = std::pair{e->x, e->y};
    return FALSE;
  };
  auto released = +[](GtkWidget*, GdkEventButton* e, gpointer data) -> gboolean {
    auto& record = static_cast<Impl::Window*>(data)->pointer;
    if (record && record->down && e->button == GDK_BUTTON_PRIMARY) {
      record->at = std::pair{e->x, e->y};
      record->released = true;
    }
    return FALSE;
  };
  for (GtkWidget* widget : {GTK_WIDGET(w->view), w->window}) {
    gtk_widget_add_events(widget, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
    w->pointer_handlers.emplace_back(widget, g_signal_connect(widget, "button-press-event", G_CALLBACK(pressed), w));
    w->pointer_handlers.emplace_back(widget, g_signal_connect(widget, "motion-notify-event", G_CALLBACK(moved), w));
    w->pointer_handlers.emplace_back(widget, g_signal_connect(widget, "button-release-event", G_CALLBACK(released), w));
  }
  return std::nullopt;
}

PointerRecord Shell::pointer_record(const std::string& label) const {
  auto* w = impl_->find(label);
  return w && w->pointer ? *w->pointer : PointerRecord{};
}

}  // namespace zorvek
