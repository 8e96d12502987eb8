/*
 * Reads URLs with libcurl's URL API, for comparing origins and for resolving redirects. origin_of
 * splits an address into a lowercased scheme and host, a port, and whether that port is the
 * scheme's default. redirect_target resolves a Location against the current address the way curl
 * follows one. Each answers nullopt when curl refuses any step.
 */
#include "http/redirects.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace zorvek::http {

namespace {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

// Yields nullopt both on a curl error and when curl gives no text; the text curl returns is freed
// once copied.
std::optional<std::string> part(CURLU* u, CURLUPart which, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(u, which, &text, flags) != CURLUE_OK || !text) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

std::string Origin::text() const { return scheme + "://" + host + (default_port ? "" : ":" + std::to_string(port)); }

std::optional<Origin> origin_of(std::string_view url) {
  Url u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) return std::nullopt;
  auto scheme = part(u.get(), CURLUPART_SCHEME);
  auto host = part(u.get(), CURLUPART_HOST);
  // CURLU_DEFAULT_PORT fills in the scheme's default (443 for https), so an address without a port
  // still yields one to compare.
  auto port = part(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port) return std::nullopt;
  const bool named = part(u.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT).has_value();
  return Origin{lower(*scheme), lower(*host), std::strtol(port->c_str(), nullptr, 10), !named};
}

std::optional<std::string> redirect_target(std::string_view from, std::string_view location) {
  Url u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, std::string(from).c_str(), 0) != CURLUE_OK) return std::nullopt;
  // As curl reads a Location it follows: relative to the current address, blanks and other
  // bytes a URL cannot hold percent-encoded.
  if (curl_url_set(u.get(), CURLUPART_URL, std::string(location).c_str(), CURLU_URLENCODE | CURLU_ALLOW_SPACE) !=
      CURLUE_OK)
    return std::nullopt;
  // The whole resolved address, as text curl builds from its parts.
  return part(u.get(), CURLUPART_URL);
}

}  // namespace zorvek::http
