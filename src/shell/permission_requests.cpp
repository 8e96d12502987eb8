/*
 * Turns on media streams and Web Audio for a view and answers each of its permission requests
 * through grant_permission. For a user-media request, the ask carries that kind and the devices
 * wanted (audio, video, display); any other request goes with the ask's defaults. The page's
 * current address goes along, empty when the view has none.
 */
#include "shell/permission_requests.h"

#include "lib/log.h"
#include "shell/media_permission.h"

#include <string>

namespace zorvek {

namespace {

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  PermissionAsk ask;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    ask.kind = PermissionKind::UserMedia;
    ask.audio = webkit_user_media_permission_is_for_audio_device(media);
    ask.video = webkit_user_media_permission_is_for_video_device(media);
    ask.display = webkit_user_media_permission_is_for_display_device(media);
  }
  const char* uri = webkit_web_view_get_uri(view);
  ask.page_uri = uri ? uri : "";
  const bool granted = grant_permission(ask);
  // The log line is only built when info logging is on.
  if (log::enabled(log::Level::Info))
    log::info(std::string("permission ") + G_OBJECT_TYPE_NAME(request) + (granted ? " granted to " : " denied to ") +
              std::string(ask.page_uri));
  if (granted)
    webkit_permission_request_allow(request);
  else
    webkit_permission_request_deny(request);
  // TRUE marks the request as handled, so no further handler is asked about it.
  return TRUE;
}

}  // namespace

void enable_voice_input(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_media_stream(settings, TRUE);
  webkit_settings_set_enable_webaudio(settings, TRUE);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
}

}  // namespace zorvek
