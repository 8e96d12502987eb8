/*
 * Grants only a user-media request for audio alone, from a page is_own_page accepts.
 */
#include "shell/media_permission.h"

#include "shell/acl.h"

namespace zorvek {

bool grant_permission(const PermissionAsk& ask) {
  if (ask.kind != PermissionKind::UserMedia) return false;
  if (!ask.audio || ask.video || ask.display) return false;
  return is_own_page(ask.page_uri);
}

}  // namespace zorvek
