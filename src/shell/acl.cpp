/*
 * Decides access from the sending page's URI. The URI must start with our origin, followed by a
 * path, query or fragment or nothing, and only plugin: commands are then checked against the
 * capability.
 */
#include "shell/acl.h"

namespace zorvek {

bool is_own_page(std::string_view uri) {
  const std::string origin = own_origin();
  if (uri.substr(0, origin.size()) != origin) return false;
  // The origin must end here: "zorvek://localhost.evil/", "zorvek://localhost@evil/" and
  // "zorvek://localhost:1/" name other hosts, users or ports.
  const std::string_view rest = uri.substr(origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

std::string own_origin() { return std::string(kAppScheme) + "://" + std::string(kAppHost); }

Access check_access(const Capability& cap, std::string_view command, std::string_view window_label,
                    std::string_view page_uri) {
  if (!is_own_page(page_uri)) return Access::ForeignOrigin;
  if (command.substr(0, 7) != "plugin:") return Access::Allowed;
  // Both the window label and the command must be listed in the capability.
  if (cap.windows.count(window_label) && cap.commands.count(command)) return Access::Allowed;
  return Access::NotAllowed;
}

std::string not_allowed_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

}  // namespace zorvek
