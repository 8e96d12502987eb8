#pragma once
// Where a redirect leads, told apart from where the request was written for. A request's
// headers (keys among them) and body belong to one origin: the scheme, the host and the port of
// its address. Addresses are read by libcurl's own URL parser, with the flags it uses when it
// follows a redirect, so the answer is the address curl would go to.
#include <optional>
#include <string>
#include <string_view>

namespace zorvek::http {

struct Origin {
  std::string scheme;        // lower case
  std::string host;          // lower case
  long port = 0;             // the scheme's default when the address names none
  bool default_port = true;  // the port is the scheme's default

  bool operator==(const Origin&) const = default;
  // "https://api.example.com", with the port only when it is not the scheme's default. Never
  // the user name, password, path or query: those may carry keys.
  std::string text() const;
};

// The statuses that send a request elsewhere: 301, 302, 303, 307 and 308. Other 3xx answers
// (300 Multiple Choices, 304 Not Modified, 305, 306 and those not named yet) are the response,
// as a browser's fetch hands them to the page.
constexpr bool is_redirect_status(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The origin of an absolute address with a host; nothing when it cannot be read.
std::optional<Origin> origin_of(std::string_view url);

// The address a Location header sends a request at `from` to: absolute, or relative to `from`.
// Nothing when it cannot be read.
std::optional<std::string> redirect_target(std::string_view from, std::string_view location);

}  // namespace zorvek::http
