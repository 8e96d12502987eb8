// The reference for the start-up and memory benchmark: the least a two-window WebKitGTK program
// does (one context, the second view related to the first, a page from a custom scheme). It
// prints the same "page loaded" lines as the program under ZORVEK_LOG=info.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

const auto kStart = std::chrono::steady_clock::now();
const char kPage[] = "<!doctype html><html><body><div id=root>reference</div></body></html>";

void serve(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, nullptr);
  webkit_uri_scheme_request_finish(request, stream, sizeof kPage - 1, "text/html");
  g_object_unref(stream);
}

void on_load(WebKitWebView*, WebKitLoadEvent e, gpointer label) {
  if (e != WEBKIT_LOAD_FINISHED) return;
  using Ms = std::chrono::duration<double, std::milli>;
  const double ms = Ms(std::chrono::steady_clock::now() - kStart).count();
  std::fprintf(stderr, "[%9.1f ms] INFO page loaded: %s\n", ms, static_cast<const char*>(label));
}

WebKitWebView* open_window(WebKitWebContext* context, WebKitWebView* related, const char* label, int w, int h) {
  auto* view = WEBKIT_WEB_VIEW(related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, nullptr)
                                       : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load), const_cast<char*>(label));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), w, h);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_uri(view, "ref://localhost/");
  gtk_widget_show_all(window);
  return view;
}

}  // namespace

int main() {
  gtk_init(nullptr, nullptr);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "ref", serve, nullptr, nullptr);
  WebKitWebView* first = open_window(context, nullptr, "main", 168, 56);
  open_window(context, first, "dashboard", 1200, 800);
  gtk_main();
}
