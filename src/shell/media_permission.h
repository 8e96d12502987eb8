#pragma once
// Which permission requests of a page are granted: the microphone, for our own pages only.
// Every other origin, every other kind of request (camera, screen, notifications, location,
// device lists, clipboard…) and a request that also wants the camera or the screen is denied.
#include <string_view>

namespace zorvek {

enum class PermissionKind { UserMedia, Other };

struct PermissionAsk {
  PermissionKind kind = PermissionKind::Other;
  bool audio = false;
  bool video = false;
  bool display = false;
  std::string_view page_uri;
};

bool grant_permission(const PermissionAsk& ask);

}  // namespace zorvek
