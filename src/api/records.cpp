/*
 * Reads the hosted service's JSON records with strict_json and writes some of them back. Every
 * parse_ function parses its text through parse with the one shared list of names, checks that the
 * top value is an object, and then reads each member with a required or optional reader. Nested
 * records go through read_model and read_user_audio. A fault in any nested element throws out of
 * the whole parse. The to_json overloads write the same member names in a fixed order, which
 * ordered_json keeps.
 */
#include "api/records.h"

namespace zorvek::api {

namespace sj = strict_json;

namespace {

// Every member name the records below list: these may not be repeated; others are ignored.
const std::initializer_list<std::string_view> kListed = {"provider",
                                                         "name",
                                                         "id",
                                                         "model",
                                                         "description",
                                                         "modality",
                                                         "isAvailable",
                                                         "models",
                                                         "url",
                                                         "user_token",
                                                         "body",
                                                         "customer_id",
                                                         "customer_email",
                                                         "customer_name",
                                                         "service_key",
                                                         "instance_id",
                                                         "user_audio",
                                                         "errors",
                                                         "includes",
                                                         "error",
                                                         "fallback_url",
                                                         "fallback_model",
                                                         "fallback_user_token",
                                                         "headers",
                                                         "key",
                                                         "value",
                                                         "prompt_name",
                                                         "system_prompt",
                                                         "prompts",
                                                         "total",
                                                         "last_updated",
                                                         "title",
                                                         "prompt",
                                                         "modelId",
                                                         "modelName"};

// One list serves every record, so a name listed for one record is also held to the no-repeat rule
// when another record is read.
Json parse(std::string_view text) { return sj::parse(text, kListed); }

Model read_model(const Json& v) {
  // The object check comes before any member is read; the label names the record kind being
  // checked.
  sj::object(v, "struct Model");
  Model m;
  m.provider = sj::text(v, "provider");
  m.name = sj::text(v, "name");
  m.id = sj::text(v, "id");
  m.model = sj::text(v, "model");
  m.description = sj::text(v, "description");
  m.modality = sj::text(v, "modality");
  // The JSON name is camelCase while the field is is_available; to_json writes it back under the
  // JSON name.
  m.is_available = sj::boolean(v, "isAvailable");
  return m;
}

UserAudioConfig read_user_audio(const Json& v) {
  sj::object(v, "struct UserAudioConfig");
  UserAudioConfig a;
  a.url = sj::text(v, "url");
  // Only the fallback members may be absent; url, model and user_token are required.
  a.fallback_url = sj::optional_text(v, "fallback_url");
  a.model = sj::text(v, "model");
  a.fallback_model = sj::optional_text(v, "fallback_model");
  a.user_token = sj::text(v, "user_token");
  a.fallback_user_token = sj::optional_text(v, "fallback_user_token");
  // An absent headers array yields no headers. Each element must be an object with both key and
  // value.
  for (const auto& h : sj::optional_array(v, "headers")) {
    sj::object(h, "struct UserAudioHeader");
    a.headers.push_back({sj::text(h, "key"), sj::text(h, "value")});
  }
  return a;
}

}  // namespace

// Reads a single model that stands at the top of the text.
Model parse_model(std::string_view text) { return read_model(parse(text)); }

std::vector<Model> parse_models_response(std::string_view text) {
  const Json v = parse(text);
  sj::object(v, "struct ModelsResponse");
  std::vector<Model> models;
  // models is required. One unreadable model throws out of the loop, so no partial list is
  // returned.
  for (const auto& m : sj::array(v, "models")) models.push_back(read_model(m));
  return models;
}

ApiResponseConfig parse_api_response_config(std::string_view text) {
  const Json v = parse(text);
  sj::object(v, "struct ApiResponseConfig");
  ApiResponseConfig c;
  c.url = sj::text(v, "url");
  c.user_token = sj::text(v, "user_token");
  c.model = sj::text(v, "model");
  c.body = sj::text(v, "body");
  // customer_id is the only integer member in the config, and it is optional.
  c.customer_id = sj::optional_i64(v, "customer_id");
  c.customer_email = sj::optional_text(v, "customer_email");
  c.customer_name = sj::optional_text(v, "customer_name");
  c.service_key = sj::text(v, "service_key");
  c.instance_id = sj::text(v, "instance_id");
  // An absent or null user_audio leaves the optional empty; any fault inside a present one fails
  // the whole config.
  if (auto it = v.find("user_audio"); it != v.end() && !it->is_null()) c.user_audio = read_user_audio(*it);
  // Each error entry pairs an "includes" text with an "error" text, and both are required.
  for (const auto& e : sj::optional_array(v, "errors")) {
    sj::object(e, "struct ApiConfigError");
    c.errors.push_back({sj::text(e, "includes"), sj::text(e, "error")});
  }
  return c;
}

SystemPromptResponse parse_system_prompt_response(std::string_view text) {
  const Json v = parse(text);
  sj::object(v, "struct SystemPromptResponse");
  // Braced initialisation follows the struct's order: prompt_name first, then system_prompt.
  return {sj::text(v, "prompt_name"), sj::text(v, "system_prompt")};
}

DrobelPromptsResponse parse_prompts_response(std::string_view text) {
  const Json v = parse(text);
  sj::object(v, "struct DrobelPromptsResponse");
  DrobelPromptsResponse r;
  for (const auto& p : sj::array(v, "prompts")) {
    sj::object(p, "struct DrobelPrompt");
    // Read in the struct's order; the JSON names modelId and modelName fill model_id and
    // model_name.
    r.prompts.push_back({sj::text(p, "title"), sj::text(p, "prompt"), sj::text(p, "modelId"),
                         sj::text(p, "modelName")});
  }
  // total is taken as given; nothing compares it with the number of prompts read.
  r.total = sj::i32(v, "total");
  r.last_updated = sj::optional_text(v, "last_updated");
  return r;
}

// Writes the members under the names read_model reads, in the same order.
Json to_json(const Model& m) {
  Json j = Json::object();
  j["provider"] = m.provider;
  j["name"] = m.name;
  j["id"] = m.id;
  j["model"] = m.model;
  j["description"] = m.description;
  j["modality"] = m.modality;
  j["isAvailable"] = m.is_available;
  return j;
}

Json to_json(const SystemPromptResponse& r) {
  Json j = Json::object();
  j["prompt_name"] = r.prompt_name;
  j["system_prompt"] = r.system_prompt;
  return j;
}

Json to_json(const DrobelPromptsResponse& r) {
  Json prompts = Json::array();
  for (const auto& p : r.prompts) {
    Json e = Json::object();
    e["title"] = p.title;
    e["prompt"] = p.prompt;
    e["modelId"] = p.model_id;
    e["modelName"] = p.model_name;
    prompts.push_back(std::move(e));
  }
  Json j = Json::object();
  j["prompts"] = std::move(prompts);
  j["total"] = r.total;
  // Writes null when last_updated is absent, so the member is always present in the output.
  j["last_updated"] = r.last_updated ? Json(*r.last_updated) : Json(nullptr);
  return j;
}

}  // namespace zorvek::api
