// Automation: WebKit's WebDriver may drive the windows (end-to-end tests).
#include "shell/shell_impl.h"

namespace zorvek {

// Lets WebDriver drive this context. Each session that starts gets the product name as its
// application info and a create-web-view handler. The Impl pointer is the data of both callbacks,
// so it must outlive the sessions.
void Shell::Impl::allow_automation() {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
                     auto* impl = static_cast<Impl*>(data);
                     WebKitApplicationInfo* info = webkit_application_info_new();
                     webkit_application_info_set_name(info, impl->config.package.product_name.c_str());
                     webkit_automation_session_set_application_info(session, info);
                     webkit_application_info_unref(info);
                     g_signal_connect(session, "create-web-view",
                                      G_CALLBACK(+[](WebKitAutomationSession*, gpointer d) -> WebKitWebView* {
                                        return static_cast<Impl*>(d)->view_for_automation();
                                      }),
                                      impl);
                   }),
                   this);
}

// The driver's first browsing context is the bar; later requests get a window of their own.
WebKitWebView* Shell::Impl::view_for_automation() {
  // The count is shared by every call. The first call returns the first window's view if one
  // exists. If none exists, the first call makes "automation-1". Later calls make "automation-2",
  // "automation-3", and so on, since count is already incremented when the label is built.
  static int count = 0;
  if (count++ == 0 && !windows.empty()) return windows.front()->view;
  WindowOptions o;
  o.label = "automation-" + std::to_string(count);
  o.path = "/";
  o.title = "Automation";
  create_window(o);
  // The new window is found again by its label; the result is null if create_window made none.
  Window* w = find(o.label);
  return w ? w->view : nullptr;
}

}  // namespace zorvek
