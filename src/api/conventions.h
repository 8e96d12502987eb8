#pragma once
// The rules every hosted request shares: the base address and access token from the
// environment, the stored credentials, the machine identifier, and how a failed send or an
// unsuccessful status becomes the text a command rejects with.
#include "api/hosted_context.h"
#include "api/records.h"
#include "lib/utf8.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zorvek::api {

// A request that failed; the text is what the command rejects with. Texts quote replies and
// their readers, whose bytes need not be UTF-8: each invalid sequence is replaced.
class HostedError : public std::runtime_error {
 public:
  explicit HostedError(const std::string& text) : std::runtime_error(utf8::valid(text)) {}
};

struct Endpoint {
  std::string base;   // APP_ENDPOINT as given
  std::string token;  // API_ACCESS_KEY
};

// The environment of a running program cannot change: a missing variable is set where the
// program is started, and takes effect at its next start. The first sentence of each is what the
// pages recognise a missing set-up by.
inline constexpr const char* kNoEndpointText =
    "APP_ENDPOINT environment variable not set. Set it in the environment Zorvek is started from, then start "
    "Zorvek again.";
inline constexpr const char* kNoAccessKeyText =
    "API_ACCESS_KEY environment variable not set. Set it in the environment Zorvek is started from, then start "
    "Zorvek again.";

// APP_ENDPOINT, then API_ACCESS_KEY; throws HostedError with the missing one's message.
Endpoint read_endpoint(const HostedContext& ctx);

// The base address with every trailing "/" removed.
std::string trimmed_base(const std::string& base);

struct StoredCredentials {
  std::string service_key;
  std::string instance_id;
  std::optional<Model> model;
};

// No settings file, and one without a service key: each names the file to write.
std::string no_credentials_text(const std::filesystem::path& settings_file);
std::string no_service_key_text(const std::filesystem::path& settings_file);
inline constexpr const char* kNoMachineIdText = "Machine identifier unavailable";

// Reads the settings file afresh; throws HostedError with the failure's text.
StoredCredentials get_stored_credentials(const HostedContext& ctx);

// An application-specific hash of the machine's id (never the id itself); nothing when the id
// file is missing, unreadable or empty.
std::optional<std::string> machine_identifier(const std::filesystem::path& machine_id_file);

// The failure description cut before its first " for url (".
std::string send_error_text(std::string_view description);
// "404 Not Found": the code and its standard reason phrase (the server's own for other codes).
std::string status_line(long status, std::string_view server_reason = {});
// "Server error (<status>): <detail>", the detail from the body's first string member of
// `first` then `second`, else the whole body.
std::string server_error_text(long status, std::string_view server_reason, const std::string& body, const char* first,
                              const char* second);

}  // namespace zorvek::api
