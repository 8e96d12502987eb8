#include "shell/acl.h"

namespace zorvek {

namespace {

bool is_own_page(std::string_view uri) {
  const std::string prefix = std::string(kAppScheme) + "://";
  return uri.substr(0, prefix.size()) == prefix;
}

}  // namespace

Access check_access(const Capability& cap, std::string_view command, std::string_view window_label,
                    std::string_view page_uri) {
  if (!is_own_page(page_uri)) return Access::ForeignOrigin;
  if (command.substr(0, 7) != "plugin:") return Access::Allowed;
  if (cap.windows.count(window_label) && cap.commands.count(command)) return Access::Allowed;
  return Access::NotAllowed;
}

std::string not_allowed_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

}  // namespace zorvek
