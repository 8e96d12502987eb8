/*
 * Fetches the per-request response configuration and turns failure texts into the message the user
 * sees. fetch_chosen_model_config reads the stored model choice and passes its provider and model
 * to fetch_api_response_config, which sends them as headers only when they are set.
 * map_api_error_message needs no network; it only walks the rules that the configuration carries.
 */
#include "api/api_config.h"

#include "api/hosted_http.h"
#include "lib/text.h"

namespace zorvek::api {

ApiResponseConfig fetch_api_response_config(const HostedContext& ctx, const std::optional<std::string>& provider,
                                            const std::optional<std::string>& model) {
  const Endpoint endpoint = read_endpoint(ctx);
  const auto machine = machine_identifier(ctx.machine_id_file);
  const StoredCredentials credentials = get_stored_credentials(ctx);
  // The credentials are read before the machine id is checked, so a settings fault is reported
  // ahead of a missing machine id; the endpoint is checked before both.
  if (!machine) throw HostedError(kNoMachineIdText);

  http::FetchRequest request{"GET", endpoint.base + "/api/response", {}, std::nullopt};
  request.headers = {{"Content-Type", "application/json"},
                     {"Authorization", "Bearer " + endpoint.token},
                     {"service_key", credentials.service_key},
                     {"instance", credentials.instance_id},
                     {"machine_id", *machine}};
  // An absent provider or model sends no header at all, rather than an empty one.
  if (provider) request.headers.emplace_back("provider", *provider);
  if (model) request.headers.emplace_back("model", *model);

  const ReplyTexts texts{"Failed to fetch API config", "Failed to parse API config response", "error", "message"};
  const std::string body = fetch_body(std::move(request), ctx.reply_silence_limit, texts);
  try {
    return parse_api_response_config(body);
  } catch (const ParseError& e) {
    throw HostedError(std::string(texts.parse_failed) + ": " + e.what());
  }
}

// Texts form the outer loop, so text order wins over rule order. With rules {"quota"→A,
// "timeout"→B} and texts {"timeout x", "quota y"}, the result is B. A rule with empty includes is
// skipped in the first pass; one with whitespace-only includes can still match there.
std::string map_api_error_message(const std::vector<ApiConfigError>& rules, const std::vector<std::string>& texts) {
  for (const auto& text : texts)
    for (const auto& rule : rules)
      if (!rule.includes.empty() && text.find(rule.includes) != std::string::npos) return rule.error;
  if (rules.empty()) return kDefaultErrorMessage;
  for (const auto& rule : rules)
    if (trim(rule.includes).empty()) return rule.error;
  return rules.front().error;
}

ChosenModelConfig fetch_chosen_model_config(const HostedContext& ctx) {
  const StoredCredentials credentials = get_stored_credentials(ctx);
  ChosenModelConfig chosen;
  // With no stored model, both stay empty and the request carries neither header.
  if (credentials.model) {
    chosen.provider = credentials.model->provider;
    chosen.model = credentials.model->model;
  }
  chosen.config = fetch_api_response_config(ctx, chosen.provider, chosen.model);
  return chosen;
}

}  // namespace zorvek::api
