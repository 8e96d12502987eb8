#pragma once
// What every hosted-service request needs from the program: the environment (read afresh at
// each request), the settings file, the machine identifier's source, the application version,
// the event sender and a way to start background work. Tests build one around a fake service.
#include "storage/settings_file.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zorvek::api {

using Json = nlohmann::ordered_json;

struct HostedContext {
  // The value of an environment variable, nothing when unset.
  std::function<std::optional<std::string>(const char* name)> getenv;
  storage::SettingsFile settings{{}};
  std::filesystem::path machine_id_file = "/etc/machine-id";
  std::string app_version;
  // Sends an app-wide event; `stream` names the answer a piece belongs to (null: none).
  std::function<void(std::string_view event, const Json& payload, const Json& stream)> emit;
  // Starts work that outlives the command that asked for it (error reports, usage records).
  std::function<void(std::function<void()>)> background;
  // A streamed answer that sends no byte for this long ends with an error.
  std::chrono::milliseconds stream_idle_limit{60'000};
  // Any other reply of the service fails when it sends no byte for this long, or when its head
  // has not ended within twice as long: generous for a slow transcription or a prompt being
  // written, and nothing waits for ever on a service that has stopped answering.
  std::chrono::seconds reply_silence_limit{300};
};

// The process environment, as getenv for a HostedContext.
std::optional<std::string> process_env(const char* name);

}  // namespace zorvek::api
