/*
 * Holds the pieces every hosted request shares. Environment values pass through env_text, which
 * reads them via the context and treats text that is not valid UTF-8 as unset.
 * get_stored_credentials reads the settings afresh on each call and maps each missing piece to its
 * own message. machine_identifier hashes the machine id with HMAC-SHA-256 keyed by the application
 * identifier. The other functions only format text: the shortened send error, the status line from
 * a fixed reason table, and the server error whose detail comes from a JSON body.
 */
#include "api/conventions.h"

#include "lib/app_identity.h"
#include "lib/text.h"
#include "lib/utf8.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zorvek::api {

namespace {

// Invalid UTF-8 counts as unset, so the caller reports the variable as missing.
std::optional<std::string> env_text(const HostedContext& ctx, const char* name) {
  auto v = ctx.getenv(name);
  if (!v || !utf8::is_valid(*v)) return std::nullopt;
  return v;
}

}  // namespace

// A variable that is set but empty comes back as an empty string, not as nothing.
std::optional<std::string> process_env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

Endpoint read_endpoint(const HostedContext& ctx) {
  auto base = env_text(ctx, "APP_ENDPOINT");
  // A set but empty APP_ENDPOINT passes this check.
  if (!base) throw HostedError(kNoEndpointText);
  auto token = env_text(ctx, "API_ACCESS_KEY");
  if (!token) throw HostedError(kNoAccessKeyText);
  return {std::move(*base), std::move(*token)};
}

std::string trimmed_base(const std::string& base) {
  auto end = base.find_last_not_of('/');
  return end == std::string::npos ? std::string() : base.substr(0, end + 1);
}

std::string no_credentials_text(const std::filesystem::path& file) {
  return "No hosted service credentials are stored. Write your service_key and instance_id into " + file.string() +
         " (see \"The hosted service\" in the README).";
}

std::string no_service_key_text(const std::filesystem::path& file) {
  return "Service key not found in the settings file " + file.string() + ": write your service_key there.";
}

StoredCredentials get_stored_credentials(const HostedContext& ctx) {
  auto record = ctx.settings.read();
  if (!record.ok()) throw HostedError(record.error());
  // The file was just read, so its path resolves; the texts name it for the user to fill in.
  const auto path = ctx.settings.path();
  // If the path cannot be resolved, the bare settings file name still gives the user something to
  // look for.
  const std::filesystem::path file = path.ok() ? path.value() : std::filesystem::path(storage::kSettingsFileName);
  // A successful read with no record means no settings are stored yet.
  if (!record.value()) throw HostedError(no_credentials_text(file));
  const storage::SecureStorage& s = *record.value();
  if (!s.service_key) throw HostedError(no_service_key_text(file));
  // The service key is checked before the instance id, so only the first missing one is reported.
  if (!s.instance_id) throw HostedError("Instance ID not found");
  StoredCredentials c{*s.service_key, *s.instance_id, std::nullopt};
  if (s.selected_drobel_model) {
    try {
      c.model = parse_model(*s.selected_drobel_model);
    } catch (const ParseError&) {
      // A stored model that is not a valid record means no model is chosen.
    }
  }
  return c;
}

std::optional<std::string> machine_identifier(const std::filesystem::path& machine_id_file) {
  std::ifstream in(machine_id_file);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  const std::string whole = text.str();
  // A file holding only spaces, tabs or line breaks counts as empty.
  const std::string id(trim(whole, " \t\r\n"));
  if (id.empty()) return std::nullopt;
  // Keyed with the application's identifier: stable for this program on this machine, and
  // useless for linking it with what other programs report.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const std::string key = kAppIdentifier;
  // If HMAC fails it returns null, and the identifier is then reported as unavailable.
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(id.data()),
            id.size(), digest, &length))
    return std::nullopt;
  static const char* hex = "0123456789abcdef";
  std::string out;
  // Each byte becomes two lowercase hex digits, high nibble first, so 0xA3 gives "a3"; SHA-256's
  // 32 bytes make 64 characters.
  for (unsigned int i = 0; i < length; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 0xF];
  }
  return out;
}

std::string send_error_text(std::string_view description) {
  const auto cut = description.find(" for url (");
  return std::string(cut == std::string_view::npos ? description : description.substr(0, cut));
}

std::string status_line(long status, std::string_view server_reason) {
  static const std::pair<long, const char*> kReasons[] = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Payload Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };
  // The table takes precedence over the server's reason, so 404 sent with "Nope" still reads "404
  // Not Found". A code missing from the table with no server reason gives, for example, "599
  // <unknown status code>".
  for (const auto& [code, reason] : kReasons)
    if (code == status) return std::to_string(status) + " " + reason;
  if (!server_reason.empty()) return std::to_string(status) + " " + std::string(server_reason);
  return std::to_string(status) + " <unknown status code>";
}

std::string server_error_text(long status, std::string_view server_reason, const std::string& body, const char* first,
                              const char* second) {
  std::string detail = body;
  const Json parsed = Json::parse(body, nullptr, false);
  if (parsed.is_object()) {
    // The first member that is a string wins. For body {"error":5,"message":"bad"} with status
    // 500, "error" is not a string, so the result is "Server error (500 Internal Server Error):
    // bad".
    for (const char* name : {first, second}) {
      auto it = parsed.find(name);
      if (it != parsed.end() && it->is_string()) {
        detail = it->get<std::string>();
        break;
      }
    }
  }
  return "Server error (" + status_line(status, server_reason) + "): " + detail;
}

}  // namespace zorvek::api
