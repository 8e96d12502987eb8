#pragma once
// Who may call what. Decided from the sending view (its window label and the page it shows),
// never from anything the page says about itself.
#include "config/capability.h"

#include <string>
#include <string_view>

namespace zorvek {

inline constexpr std::string_view kAppScheme = "zorvek";
// Our pages are served from this one host of our scheme; any other host of it (which a page
// could navigate to) is another origin, and gets nothing.
inline constexpr std::string_view kAppHost = "localhost";

// "zorvek://localhost".
std::string own_origin();

// Whether `uri` is a page of our own origin: scheme and host exactly ours, no user or port.
bool is_own_page(std::string_view uri);

enum class Access { Allowed, NotAllowed, ForeignOrigin };

// `page_uri` is the URI of the sending view's page. Only our own origin may call anything; the
// program's own commands are open to every such window; plug-in commands need the capability.
Access check_access(const Capability& cap, std::string_view command, std::string_view window_label,
                    std::string_view page_uri);

std::string not_allowed_text(std::string_view command);

}  // namespace zorvek
