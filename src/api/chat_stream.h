#pragma once
// A question answered through the hosted service: the configuration of this one request, the
// chat-completions body, the streamed answer relayed as "chat_stream_chunk" events (tagged with
// the caller's stream id, so a page ignores other answers) and "chat_stream_complete" at its end.
#include "api/hosted_context.h"
#include "api/records.h"

#include <optional>
#include <string>

namespace zorvek::api {

struct ChatArgs {
  std::string user_message;
  std::optional<std::string> system_prompt;
  Json images;                         // one base64 text, a list of them, or null
  std::optional<std::string> history;  // JSON text of a list of chat messages
};

// The request body: model, messages, stream, then the members of the configuration's body.
// Member order is not kept (an object is an object to the service): the history is the page's
// text, and an order-keeping object costs time with the square of its member count.
nlohmann::json build_chat_body(const ChatArgs& args, const ApiResponseConfig& config);

// The whole answer; throws HostedError with the text the command rejects with.
std::string chat_stream_response(const HostedContext& ctx, const ChatArgs& args, const Json& stream_id);

// The address written back in normal form, nothing when it does not parse.
std::optional<std::string> normalised_url(const std::string& url);

}  // namespace zorvek::api
