/*
 * Sends two kinds of background message to the hosted service. identity gathers the endpoint, the
 * stored credentials and the machine identifier, and returns nothing when any of them is
 * unavailable; the caller then ends quietly. report_api_error and user_activity build a JSON body
 * and POST it with redirects refused. Only the response head is awaited and its status is not
 * read. The start_ functions copy the context and their arguments into a task handed to
 * ctx.background.
 */
#include "api/reports.h"

#include "api/conventions.h"
#include "api/hosted_http.h"
#include "lib/log.h"

namespace zorvek::api {

namespace {

struct Identity {
  Endpoint endpoint;
  StoredCredentials credentials;
  std::string machine;
};

// The checks both tasks make; nothing when any fails.
std::optional<Identity> identity(const HostedContext& ctx) {
  try {
    Endpoint endpoint = read_endpoint(ctx);
    StoredCredentials credentials = get_stored_credentials(ctx);
    auto machine = machine_identifier(ctx.machine_id_file);
    if (!machine || machine->empty()) return std::nullopt;
    return Identity{std::move(endpoint), std::move(credentials), std::move(*machine)};
  } catch (const HostedError&) {
    return std::nullopt;
  }
}

http::FetchRequest post(const Identity& id, const char* path, const Json& body) {
  // Joins the trimmed base with the path and sends the endpoint token as a Bearer header. The
  // replace handler keeps invalid UTF-8 in the body from throwing during dump.
  return {"POST",
          trimmed_base(id.endpoint.base) + path,
          {{"Authorization", "Bearer " + id.endpoint.token}, {"Content-Type", "application/json"}},
          body.dump(-1, ' ', false, Json::error_handler_t::replace)};
}

}  // namespace

// The body arrives by value, so hiding the key leaves the caller's copy intact; only a top-level
// service_key is hidden.
std::string redacted_report(Json body) {
  if (body.contains("service_key")) body["service_key"] = "[hidden]";
  return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void report_api_error(const HostedContext& ctx, const std::string& message, const std::string& endpoint,
                      const std::optional<std::string>& provider, const std::optional<std::string>& model) {
  auto id = identity(ctx);
  if (!id) return;
  const auto& chosen = id->credentials.model;
  Json body = Json::object();
  body["machine_id"] = id->machine;
  body["error_message"] = message;
  body["app_version"] = ctx.app_version;
  body["instance"] = id->credentials.instance_id;
  body["service_key"] = id->credentials.service_key;
  body["endpoint"] = endpoint;
  // A given model wins, then the stored chosen model, then an empty string. With no model given
  // and a chosen model "m1", "m1" is sent.
  body["model"] = model ? *model : chosen ? chosen->model : std::string();
  body["provider"] = provider ? *provider : chosen ? chosen->provider : std::string();
  if (log::enabled(log::Level::Debug)) log::debug("Reporting API error: " + redacted_report(body));
  try {
    // The response is only constructed, which sends the request and waits for the head; its status
    // is never checked.
    HostedResponse response(post(*id, "/api/error", body), Redirects::Refuse, ctx.reply_silence_limit);
  } catch (const SendFailed& e) {
    log::warn(std::string("Failed to report API error: ") + e.what());
  }
}

void user_activity(const HostedContext& ctx, const std::string& model_name, const std::string& app_version,
                   const std::optional<Json>& usage) {
  auto id = identity(ctx);
  if (!id) return;
  Json body = Json::object();
  body["service"] = id->credentials.service_key;
  body["instance"] = id->credentials.instance_id;
  body["machine_id"] = id->machine;
  body["app_version"] = app_version;
  // Here the stored chosen model wins over model_name, the reverse of the order in
  // report_api_error.
  body["ai_model"] = id->credentials.model ? id->credentials.model->model : model_name;
  if (usage) body["usage"] = *usage;
  try {
    HostedResponse response(post(*id, "/api/activity", body), Redirects::Refuse, ctx.reply_silence_limit);
  } catch (const SendFailed&) {
    // The outcome of a usage record is not anyone's concern.
  }
}

void start_error_report(const HostedContext& ctx, std::string message, std::string endpoint,
                        std::optional<std::string> provider, std::optional<std::string> model) {
  // ctx is captured by value, so the task keeps its own copy of the context after the caller
  // returns.
  ctx.background([ctx, message = std::move(message), endpoint = std::move(endpoint), provider = std::move(provider),
                  model = std::move(model)] { report_api_error(ctx, message, endpoint, provider, model); });
}

void start_usage_record(const HostedContext& ctx, std::string model_name, std::optional<Json> usage) {
  ctx.background([ctx, model_name = std::move(model_name), usage = std::move(usage)] {
    user_activity(ctx, model_name, ctx.app_version, usage);
  });
}

}  // namespace zorvek::api
