// A window's web view: the bridge's message handler, the page's window label, the view's settings,
// and what the page may load.
#include "shell/acl.h"
#include "shell/download_name.h"
#include "shell/permission_requests.h"
#include "shell/shell_impl.h"
#include "lib/log.h"

namespace zorvek {

namespace {

constexpr const char* kHandlerName = "zorvek";

}  // namespace

// The page learns its window label from us, and whether its surfaces must be opaque (see
// surfaces_opaque); what it may call is decided here, not from this. Replaces the one given
// before, and no other script of the view.
void Shell::Impl::set_window_script(WebKitUserContentManager* ucm, Window* w) {
  if (w->window_script) {
    webkit_user_content_manager_remove_script(ucm, w->window_script);
    webkit_user_script_unref(w->window_script);
  }
  const std::string text = "window.__ZORVEK_WINDOW__ = Object.freeze({label: " + Json(w->label).dump(-1, ' ', true) +
                           ", opaqueSurfaces: " + (w->opaque_surfaces ? "true" : "false") + "});";
  WebKitUserScript* script = webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  // Kept to remove it by: the content manager holds a copy of its own, not this reference.
  w->window_script = script;
}

void Shell::Impl::create_web_view(Window* w) {
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, kHandlerName, nullptr);
  g_signal_connect(ucm, (std::string("script-message-with-reply-received::") + kHandlerName).c_str(),
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer data) -> gboolean {
                     auto* win = static_cast<Window*>(data);
                     win->impl->handle_message(win, value, reply);
                     return TRUE;
                   }),
                   w);
  w->opaque_surfaces = surfaces_opaque(w);
  set_window_script(ucm, w);

  // Later views share the first one's web process (and inherit its automation flag).
  GObject* obj = first_view
                     ? static_cast<GObject*>(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", first_view,
                                                          "user-content-manager", ucm, nullptr))
                     : static_cast<GObject*>(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                          "user-content-manager", ucm, "is-controlled-by-automation",
                                                          options.automation ? TRUE : FALSE, nullptr));
  g_object_unref(ucm);
  w->view = WEBKIT_WEB_VIEW(obj);
  if (!first_view) first_view = w->view;
  count_keys(w);

  WebKitSettings* settings = webkit_web_view_get_settings(w->view);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, options.automation);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  enable_voice_input(w->view);

  // Only our own pages are shown; a link elsewhere, another host of our scheme included, is
  // refused (the pages open links through the opener), and pages cannot open windows of their own.
  g_signal_connect(w->view, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer) -> gboolean {
                     if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
                         type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
                       return FALSE;
                     auto* action = webkit_navigation_policy_decision_get_navigation_action(
                         WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                     const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                     if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri && is_page_download(uri)) {
                       webkit_policy_decision_download(decision);
                       return TRUE;
                     }
                     if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !uri || !is_own_page(uri)) {
                       if (log::enabled(log::Level::Info))
                         log::info(std::string("navigation refused: ") + (uri ? uri : ""));
                       webkit_policy_decision_ignore(decision);
                       return TRUE;
                     }
                     return FALSE;
                   }),
                   nullptr);
  g_signal_connect(w->view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     auto* win = static_cast<Window*>(data);
                     if (event == WEBKIT_LOAD_STARTED) {
                       win->page_loaded = false;
                       win->impl->input_page_replaced(win, "a new page loads");
                       for (const auto& p : win->impl->plugins) p->page_gone(win->label);
                     }
                     if (event == WEBKIT_LOAD_FINISHED) {
                       if (log::enabled(log::Level::Info)) log::info("page loaded: " + win->label);
                       win->page_loaded = true;
                       // A change while the page loaded may have come before it listened.
                       if (win->transparent) win->impl->tell_surfaces(win);
                       if (win->on_page_loaded) win->on_page_loaded();
                     }
                   }),
                   w);
  // A view whose web process ended shows its page's last picture and takes no input until the
  // page loads again, which WebKit leaves to us. The page loads anew where it was.
  g_signal_connect(w->view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
                     auto* win = static_cast<Window*>(data);
                     if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || win->revive) return;
                     const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                         win->revival.ended(PageRevival::Clock::now()));
                     if (log::enabled(log::Level::Info))
                       log::info("web process of " + win->label + " ended; its page loads again in " +
                                 std::to_string(wait.count()) + " ms");
                     win->revive = g_timeout_add(
                         guint(wait.count()),
                         +[](gpointer d) -> gboolean {
                           auto* again = static_cast<Window*>(d);
                           again->revive = 0;
                           webkit_web_view_reload(again->view);
                           return G_SOURCE_REMOVE;
                         },
                         win);
                   }),
                   w);
  // The driver closes the windows it is done with; the program ends after the last. A page's
  // own close request is a close request like any other.
  g_signal_connect(w->view, "close", G_CALLBACK(+[](WebKitWebView* view, gpointer data) {
                     auto* win = static_cast<Window*>(data);
                     if (!webkit_web_view_is_controlled_by_automation(view) && win->on_close && win->on_close()) return;
                     gtk_widget_destroy(win->window);
                   }),
                   w);
}

}  // namespace zorvek
