/*
 * Answers one chat request through the hosted service as a stream. chat_stream_response first
 * fetches the chosen model's configuration, then builds the body with build_chat_body and posts it
 * to the configuration's own URL with its user token, not to the service endpoint. Pieces of the
 * streamed reply pass through a StreamAssembler that emits chunk events, and the complete event
 * and a usage record follow once the stream ends. Failures while sending, on a bad status or while
 * reading are all reported to the service and rethrown as the message the configuration's error
 * rules choose.
 */
#include "api/chat_stream.h"

#include "api/api_config.h"
#include "api/conventions.h"
#include "api/hosted_http.h"
#include "api/reports.h"
#include "api/stream_assembler.h"

#include <curl/curl.h>

namespace zorvek::api {

nlohmann::json build_chat_body(const ChatArgs& args, const ApiResponseConfig& config) {
  using Plain = nlohmann::json;
  Plain messages = Plain::array();
  if (args.system_prompt) messages.push_back(Plain{{"role", "system"}, {"content", *args.system_prompt}});
  if (args.history) {
    // Parsing with exceptions off yields a discarded value on bad text, which is not an array, so
    // unparsable or non-list history is silently dropped.
    Plain history = Plain::parse(*args.history, nullptr, false);
    if (history.is_array())
      for (auto& m : history) messages.push_back(std::move(m));
  }
  Plain parts = Plain::array();
  parts.push_back(Plain{{"type", "text"}, {"text", args.user_message}});
  auto add_image = [&parts](const std::string& base64) {
    parts.push_back(Plain{{"type", "image_url"}, {"image_url", Plain{{"url", "data:image/jpeg;base64," + base64}}}});
  };
  // Every image becomes a JPEG data URL whatever its bytes; non-string list entries are skipped,
  // and null adds no image.
  if (args.images.is_string()) {
    add_image(args.images.get<std::string>());
  } else if (args.images.is_array()) {
    for (const auto& image : args.images)
      if (image.is_string()) add_image(image.get<std::string>());
  }
  // The user's turn always comes last, after the system prompt and any history.
  messages.push_back(Plain{{"role", "user"}, {"content", std::move(parts)}});

  Plain body = Plain::object();
  body["model"] = config.model;
  body["messages"] = std::move(messages);
  body["stream"] = true;
  // Members of the configuration's body are written last, so they override model, messages or
  // stream when keys clash; an empty or non-object body adds nothing.
  const Plain extra = config.body.empty() ? Plain::object() : Plain::parse(config.body, nullptr, false);
  if (extra.is_object())
    for (const auto& [key, value] : extra.items()) body[key] = value;
  return body;
}

std::optional<std::string> normalised_url(const std::string& url) {
  // The handle is released on every path, and curl_free is given null when curl_url_get produced
  // no text.
  CURLU* parsed = curl_url();
  std::optional<std::string> out;
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* text = nullptr;
    if (curl_url_get(parsed, CURLUPART_URL, &text, 0) == CURLUE_OK && text) out = text;
    curl_free(text);
  }
  curl_url_cleanup(parsed);
  return out;
}

std::string chat_stream_response(const HostedContext& ctx, const ChatArgs& args, const Json& stream_id) {
  const auto [provider, model, config] = fetch_chosen_model_config(ctx);
  const std::vector<ApiConfigError>& rules = config.errors;

  // A failure is shown as the rule's message, and reported with its own text.
  auto fail = [&](const std::vector<std::string>& texts, std::string report) -> HostedError {
    start_error_report(ctx, std::move(report), "/api/chat", provider, model);
    return HostedError(map_api_error_message(rules, texts));
  };

  http::FetchRequest request{
      "POST",
      config.url,
      {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + config.user_token}},
      build_chat_body(args, config).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
  std::optional<HostedResponse> response;
  try {
    // Constructing the response sends the request, so SendFailed can arise only here, before any
    // status is known.
    response.emplace(std::move(request), Redirects::Follow, ctx.reply_silence_limit, ctx.stream_idle_limit);
  } catch (const SendFailed& e) {
    std::vector<std::string> texts{e.what()};
    // Adding the normalised address lets a rule match on the target URL as well as on the send
    // error.
    if (auto url = normalised_url(config.url)) texts.push_back(*url);
    throw fail(texts, e.what());
  }

  if (!response->success()) {
    const std::string body = response->read_failure_text();
    const std::string status = status_line(response->status(), response->reason());
    std::vector<std::string> texts{body, status};
    // Texts for matching run body, status line, then the body's "error" and "message" strings. So
    // with texts {"quota exceeded", "429 Too Many Requests"}, a rule on "quota" wins over one on
    // "429".
    const Json parsed = Json::parse(body, nullptr, false);
    if (parsed.is_object()) {
      for (const char* name : {"error", "message"})
        if (auto it = parsed.find(name); it != parsed.end() && it->is_string()) texts.push_back(it->get<std::string>());
    }
    throw fail(texts, status + ": " + body);
  }

  // Each chunk is emitted as the assembler releases it, tagged with the caller's stream id, or
  // null when none was given.
  StreamAssembler assembler([&](const std::string& piece) { ctx.emit("chat_stream_chunk", Json(piece), stream_id); });
  try {
    while (auto piece = response->next_piece()) assembler.feed(*piece);
  } catch (const ReadFailed& e) {
    // Chunks already emitted stay emitted, and no complete event is sent on a read failure.
    throw fail({e.what()}, e.what());
  }
  ctx.emit("chat_stream_complete", Json(assembler.answer()), stream_id);
  // Usage is recorded only for a non-empty answer, under the configuration's model name rather
  // than the stored choice.
  if (!assembler.answer().empty()) start_usage_record(ctx, config.model, assembler.usage());
  return assembler.answer();
}

}  // namespace zorvek::api
