#pragma once
// The redirect heads a server may send, up to the point where it closes the connection: the
// Location line last, further header lines after it, a whole head with its blank line, or a
// Location line cut before its line end (then it is no header at all). For RawHttpServer.
#include <iterator>
#include <string>
#include <string_view>

namespace zorvek::testing {

struct RedirectFraming {
  const char* name;
  const char* head;  // "Location: L" stands for the Location line
  long status;
  const char* reason;

  // The head with `location` as the Location's value.
  std::string with_location(const std::string& location) const {
    std::string text(head);
    text.replace(text.find("Location: L") + 10, 1, location);
    return text;
  }
  // The connection is closed inside the Location line: the client never reads a Location.
  bool location_cut() const { return std::string_view(head).ends_with(": L"); }
};

inline const RedirectFraming kRedirectFramings[] = {
    {"HTTP/1.0 302, closed after Location", "HTTP/1.0 302 Found\r\nLocation: L\r\n", 302, "Found"},
    {"HTTP/1.0 302, closed after more headers", "HTTP/1.0 302 Found\r\nLocation: L\r\nServer: raw\r\n", 302, "Found"},
    {"HTTP/1.1 302, closed after Location", "HTTP/1.1 302 Found\r\nLocation: L\r\n", 302, "Found"},
    {"HTTP/1.1 302, closed after more headers", "HTTP/1.1 302 Found\r\nLocation: L\r\nContent-Type: text/plain\r\n",
     302, "Found"},
    {"HTTP/1.1 307, closed after Location", "HTTP/1.1 307 Temporary Redirect\r\nLocation: L\r\n", 307,
     "Temporary Redirect"},
    {"HTTP/1.1 307, closed after more headers",
     "HTTP/1.1 307 Temporary Redirect\r\nLocation: L\r\nConnection: close\r\n", 307, "Temporary Redirect"},
    {"HTTP/1.1 308, closed after Location", "HTTP/1.1 308 Permanent Redirect\r\nLocation: L\r\n", 308,
     "Permanent Redirect"},
    {"HTTP/1.1 308, closed after more headers", "HTTP/1.1 308 Permanent Redirect\r\nLocation: L\r\nServer: raw\r\n",
     308, "Permanent Redirect"},
    {"HTTP/1.1 302, a whole head", "HTTP/1.1 302 Found\r\nLocation: L\r\nContent-Length: 0\r\n\r\n", 302, "Found"},
    {"HTTP/1.1 307, a whole head and a body",
     "HTTP/1.1 307 Temporary Redirect\r\nLocation: L\r\nContent-Length: 5\r\n\r\nmoved", 307, "Temporary Redirect"},
    {"HTTP/1.1 302, Location without its line end", "HTTP/1.1 302 Found\r\nLocation: L", 302, "Found"},
};

inline constexpr int kRedirectFramingCount = static_cast<int>(std::size(kRedirectFramings));

}  // namespace zorvek::testing
