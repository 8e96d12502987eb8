/*
 * Binds the hosted-service and settings commands to the dispatcher. The context is moved into a
 * single shared const instance that every handler captures, so all handlers see the same settings
 * store and limits for as long as the dispatcher keeps them. Hosted requests run inside answer,
 * which turns a HostedError into a failure reply. The three settings commands pass on their own
 * result or error text directly.
 */
#include "api/hosted_commands.h"

#include "api/account_requests.h"
#include "api/chat_stream.h"
#include "api/conventions.h"
#include "api/transcription.h"

#include <memory>

namespace zorvek::api {

namespace {

// Runs a hosted request; its HostedError becomes the command's error text.
template <class F>
Reply answer(F&& request) {
  // Only HostedError is caught; any other exception leaves the handler.
  try {
    return request();
  } catch (const HostedError& e) {
    return Reply::failure(e.what());
  }
}

}  // namespace

void bind_hosted_commands(Dispatcher& d, HostedContext context) {
  // Shared ownership keeps the context alive after this call returns, for as long as any bound
  // handler remains.
  auto ctx = std::make_shared<const HostedContext>(std::move(context));

  d.bind(kSecureStorageGet, [ctx](const CommandArgs&, const Caller&) {
    auto result = ctx->settings.get();
    return result.ok() ? Reply::success(result.value()) : Reply::failure(result.error());
  });
  d.bind(kSecureStorageSave, [ctx](const CommandArgs& args, const Caller&) {
    auto error = ctx->settings.save(args.record<read_storage_items>("items"));
    return error ? Reply::failure(*error) : Reply::success();
  });
  d.bind(kSecureStorageRemove, [ctx](const CommandArgs& args, const Caller&) {
    auto error = ctx->settings.remove(args.text_list("keys"));
    return error ? Reply::failure(*error) : Reply::success();
  });

  d.bind(kChatStreamResponse, [ctx](const CommandArgs& args, const Caller&) {
    return answer([&] {
      ChatArgs chat{args.text("userMessage"), args.optional_text("systemPrompt"), args.json("imageBase64"),
                    args.optional_text("history")};
      // Without a streamId, the chunk and complete events carry null as their id.
      const Json stream = args.has("streamId") ? Json(args.text("streamId")) : Json(nullptr);
      return Reply::success(chat_stream_response(*ctx, chat, stream));
    });
  });
  d.bind(kTranscribeAudio, [ctx](const CommandArgs& args, const Caller&) {
    return answer([&] { return Reply::success(transcribe_audio(*ctx, args.text("audioBase64"))); });
  });
  d.bind(kFetchModels, [ctx](const CommandArgs&, const Caller&) {
    return answer([&] { return Reply::success(fetch_models(*ctx)); });
  });
  d.bind(kGetActivity, [ctx](const CommandArgs&, const Caller&) {
    // get_activity already returns JSON text, so it is replied as text rather than as a parsed
    // value.
    return answer([&] { return Reply::success_text(get_activity(*ctx)); });
  });
  d.bind(kCreateSystemPrompt, [ctx](const CommandArgs& args, const Caller&) {
    return answer([&] { return Reply::success(to_json(create_system_prompt(*ctx, args.text("userPrompt")))); });
  });
  d.bind(kFetchPrompts, [ctx](const CommandArgs&, const Caller&) {
    return answer([&] { return Reply::success(to_json(fetch_prompts(*ctx))); });
  });
}

}  // namespace zorvek::api
