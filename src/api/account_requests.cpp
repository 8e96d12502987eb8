/*
 * Sends the dashboard's account requests to the hosted service and shapes each reply. Each public
 * function reads the endpoint from the environment first, then, depending on the request, the
 * stored credentials and the hashed machine identifier, builds headers from them, and hands the
 * request to fetch_body through send with a ReplyTexts that words its failures. Replies are either
 * parsed into records through parse_or_fail, which rewraps a ParseError as a HostedError with the
 * request's parse-failure prefix, or, for activity, only checked by JsonChecker and returned as
 * text. Because the endpoint is read first, a missing environment variable is reported before any
 * credential fault.
 */
#include "api/account_requests.h"

#include "api/conventions.h"
#include "api/hosted_http.h"

namespace zorvek::api {

namespace {

// Sends a request to the base address; the body of a successful reply.
std::string send(const HostedContext& ctx, http::FetchRequest request, const ReplyTexts& t) {
  // Of the context only reply_silence_limit is used; it goes to fetch_body together with the texts
  // that word a failed send or an unsuccessful reply.
  return fetch_body(std::move(request), ctx.reply_silence_limit, t);
}

// Reads JSON without building anything, keeping the reader's description of a fault: linear in
// the text, whatever its depth or member count.
struct JsonChecker : nlohmann::json_sax<nlohmann::json> {
  // Set only by parse_error, so it stays empty when the text is valid.
  std::string fault;
  // Every value callback returns true so parsing continues; nothing is stored, which keeps memory
  // flat however large or deep the reply is.
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  // Returning false stops sax_parse at the first error, which then makes sax_parse return false;
  // the exception's text gives the reader's account of the fault.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    fault = e.what();
    return false;
  }
};

// The service's JSON text, checked and passed on as written, member order and all. What the
// reader accepts holds only valid UTF-8 and JSON's own grammar, which the page's reader takes
// too, but for a leading byte-order mark: that is dropped.
std::string pass_on_json(std::string body, const char* parse_failed) {
  JsonChecker checker;
  if (!nlohmann::json::sax_parse(body, &checker)) throw HostedError(std::string(parse_failed) + ": " + checker.fault);
  // The mark is stripped only after the check succeeds, so the page receives the text without
  // those three leading bytes.
  if (body.starts_with("\xEF\xBB\xBF")) body.erase(0, 3);
  return body;
}

// Returns whatever parse returns. Only ParseError is translated, so any other exception passes up
// unchanged. For example, prefix "Failed to parse models response" and what() "x" give "Failed to
// parse models response: x".
template <class F>
auto parse_or_fail(const char* parse_failed, F&& parse) {
  try {
    return parse();
  } catch (const ParseError& e) {
    throw HostedError(std::string(parse_failed) + ": " + e.what());
  }
}

}  // namespace

// Unlike the other requests, credentials and machine id are optional here: a HostedError from the
// settings leaves both credential headers empty, and a missing machine id sends an empty
// machine_id header. The endpoint is still required.
Json fetch_models(const HostedContext& ctx) {
  const Endpoint endpoint = read_endpoint(ctx);
  StoredCredentials credentials;
  try {
    credentials = get_stored_credentials(ctx);
  } catch (const HostedError&) {
    // The list is asked for with empty credentials; the service answers what it allows.
  }
  const std::string machine = machine_identifier(ctx.machine_id_file).value_or("");
  const ReplyTexts t{"Failed to make models request", "Failed to parse models response", "error", "message"};
  // The body is an empty string rather than absent, so the POST carries empty content.
  const std::string body = send(ctx,
                                {"POST",
                                 endpoint.base + "/api/models",
                                 {{"Content-Type", "application/json"},
                                  {"Authorization", "Bearer " + endpoint.token},
                                  {"service_key", credentials.service_key},
                                  {"instance", credentials.instance_id},
                                  {"machine_id", machine},
                                  {"app_version", ctx.app_version}},
                                 std::string()},
                                t);
  // Each parsed model is turned back into JSON in reply order, so the page gets an array rebuilt
  // from records rather than the service's own text.
  const auto models = parse_or_fail(t.parse_failed, [&] { return parse_models_response(body); });
  Json out = Json::array();
  for (const auto& m : models) out.push_back(to_json(m));
  return out;
}

// Credentials are required here and the machine id must be present and non-empty. This is the only
// request here that strips trailing slashes from the base, and it sends instance_name where the
// others send instance.
std::string get_activity(const HostedContext& ctx) {
  const Endpoint endpoint = read_endpoint(ctx);
  const StoredCredentials credentials = get_stored_credentials(ctx);
  const auto machine = machine_identifier(ctx.machine_id_file);
  if (!machine || machine->empty()) throw HostedError(kNoMachineIdText);
  // The two member names come in the opposite order from the other requests: "message" before
  // "error".
  const ReplyTexts t{"Failed to request activity", "Failed to parse activity response", "message", "error"};
  // A GET with std::nullopt as its body, so no body is sent at all.
  std::string body = send(ctx,
                          {"GET",
                           trimmed_base(endpoint.base) + "/api/activity",
                           {{"Authorization", "Bearer " + endpoint.token},
                            {"service_key", credentials.service_key},
                            {"instance_name", credentials.instance_id},
                            {"machine_id", *machine},
                            {"app_version", ctx.app_version}},
                           std::nullopt},
                          t);
  return pass_on_json(body, t.parse_failed);
}

// Needs credentials and a machine id; the id's emptiness is not checked here, unlike in
// get_activity.
SystemPromptResponse create_system_prompt(const HostedContext& ctx, const std::string& user_prompt) {
  const Endpoint endpoint = read_endpoint(ctx);
  const StoredCredentials credentials = get_stored_credentials(ctx);
  const auto machine = machine_identifier(ctx.machine_id_file);
  if (!machine) throw HostedError(kNoMachineIdText);
  const ReplyTexts t{"Failed to make system prompt request", "Failed to parse system prompt response", "error",
                     "message"};
  Json request_body = Json::object();
  request_body["user_prompt"] = user_prompt;
  // The replace handler turns invalid UTF-8 in user_prompt into U+FFFD while dumping, instead of
  // throwing.
  const std::string body = send(ctx,
                                {"POST",
                                 endpoint.base + "/api/prompt",
                                 {{"Content-Type", "application/json"},
                                  {"Authorization", "Bearer " + endpoint.token},
                                  {"service_key", credentials.service_key},
                                  {"instance", credentials.instance_id},
                                  {"machine_id", *machine},
                                  {"app_version", ctx.app_version}},
                                 request_body.dump(-1, ' ', false, Json::error_handler_t::replace)},
                                t);
  return parse_or_fail(t.parse_failed, [&] { return parse_system_prompt_response(body); });
}

// Needs only the endpoint: no credentials or machine id are read, and the only headers sent are
// the content type and the bearer token.
DrobelPromptsResponse fetch_prompts(const HostedContext& ctx) {
  const Endpoint endpoint = read_endpoint(ctx);
  const ReplyTexts t{"Failed to make prompts request", "Failed to parse prompts response", "error", "message"};
  const std::string body = send(ctx,
                                {"POST",
                                 endpoint.base + "/api/prompts",
                                 {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + endpoint.token}},
                                 std::string()},
                                t);
  return parse_or_fail(t.parse_failed, [&] { return parse_prompts_response(body); });
}

}  // namespace zorvek::api
