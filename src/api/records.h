#pragma once
// The hosted service's records, read strictly: a required member missing, of another type or
// null, or any listed member given twice, makes the whole record unreadable (ParseError with
// the reader's description). Members not listed are ignored; written records keep their order.
#include "lib/strict_json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorvek::api {

using Json = nlohmann::ordered_json;
using strict_json::ParseError;

struct Model {
  std::string provider, name, id, model, description, modality;
  bool is_available = false;
};

struct ApiConfigError {
  std::string includes;
  std::string error;
};

struct UserAudioHeader {
  std::string key, value;
};

struct UserAudioConfig {
  std::string url;
  std::optional<std::string> fallback_url;
  std::string model;
  std::optional<std::string> fallback_model;
  std::string user_token;
  std::optional<std::string> fallback_user_token;
  std::vector<UserAudioHeader> headers;
};

struct ApiResponseConfig {
  std::string url, user_token, model, body;
  std::optional<std::int64_t> customer_id;
  std::optional<std::string> customer_email, customer_name;
  std::string service_key, instance_id;
  std::optional<UserAudioConfig> user_audio;
  std::vector<ApiConfigError> errors;
};

struct SystemPromptResponse {
  std::string prompt_name, system_prompt;
};

struct DrobelPrompt {
  std::string title, prompt, model_id, model_name;
};

struct DrobelPromptsResponse {
  std::vector<DrobelPrompt> prompts;
  std::int32_t total = 0;
  std::optional<std::string> last_updated;
};

// Each reads the record from JSON text; throws ParseError.
Model parse_model(std::string_view text);
std::vector<Model> parse_models_response(std::string_view text);
ApiResponseConfig parse_api_response_config(std::string_view text);
SystemPromptResponse parse_system_prompt_response(std::string_view text);
DrobelPromptsResponse parse_prompts_response(std::string_view text);

Json to_json(const Model& m);
Json to_json(const SystemPromptResponse& r);
Json to_json(const DrobelPromptsResponse& r);

}  // namespace zorvek::api
