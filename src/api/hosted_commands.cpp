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
  try {
    return request();
  } catch (const HostedError& e) {
    return Reply::failure(e.what());
  }
}

}  // namespace

void bind_hosted_commands(Dispatcher& d, HostedContext context) {
  auto ctx = std::make_shared<const HostedContext>(std::move(context));

  d.bind("secure_storage_get", [ctx](const CommandArgs&, const Caller&) {
    auto result = ctx->settings.get();
    return result.ok() ? Reply::success(result.value()) : Reply::failure(result.error());
  });
  d.bind("secure_storage_save", [ctx](const CommandArgs& args, const Caller&) {
    auto error = ctx->settings.save(args.storage_items("items"));
    return error ? Reply::failure(*error) : Reply::success();
  });
  d.bind("secure_storage_remove", [ctx](const CommandArgs& args, const Caller&) {
    auto error = ctx->settings.remove(args.text_list("keys"));
    return error ? Reply::failure(*error) : Reply::success();
  });

  d.bind("chat_stream_response", [ctx](const CommandArgs& args, const Caller&) {
    return answer([&] {
      ChatArgs chat{args.text("userMessage"), args.optional_text("systemPrompt"), args.json("imageBase64"),
                    args.optional_text("history")};
      const Json stream = args.has("streamId") ? Json(args.text("streamId")) : Json(nullptr);
      return Reply::success(chat_stream_response(*ctx, chat, stream));
    });
  });
  d.bind("transcribe_audio", [ctx](const CommandArgs& args, const Caller&) {
    return answer([&] { return Reply::success(transcribe_audio(*ctx, args.text("audioBase64"))); });
  });
  d.bind("fetch_models", [ctx](const CommandArgs&, const Caller&) {
    return answer([&] { return Reply::success(fetch_models(*ctx)); });
  });
  d.bind("get_activity", [ctx](const CommandArgs&, const Caller&) {
    return answer([&] { return Reply::success_text(get_activity(*ctx)); });
  });
  d.bind("create_system_prompt", [ctx](const CommandArgs& args, const Caller&) {
    return answer([&] { return Reply::success(to_json(create_system_prompt(*ctx, args.text("userPrompt")))); });
  });
  d.bind("fetch_prompts", [ctx](const CommandArgs&, const Caller&) {
    return answer([&] { return Reply::success(to_json(fetch_prompts(*ctx))); });
  });
}

}  // namespace zorvek::api
