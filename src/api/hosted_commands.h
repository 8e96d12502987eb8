/*
 * Declares the asynchronous commands for the hosted service and the settings file. Each
 * declaration gives the command's name and its parameter list, and bind_hosted_commands attaches
 * them to a Dispatcher together with one HostedContext.
 */
#pragma once
// The hosted-service and settings-file commands.
#include "api/hosted_context.h"
#include "lib/dispatcher.h"
#include "storage/storage_items.h"

namespace zorvek::api {

inline const CommandDecl kSecureStorageGet{"secure_storage_get", Mode::Async, {}};
// The items parameter is declared through record_param with read_storage_items, not as a plain
// ParamType like the other parameters.
inline const CommandDecl kSecureStorageSave{"secure_storage_save",
                                            Mode::Async,
                                            {record_param<read_storage_items>("items")}};
inline const CommandDecl kSecureStorageRemove{"secure_storage_remove", Mode::Async, {{"keys", ParamType::TextList}}};
// imageBase64 is the only parameter here that accepts any JSON value; userMessage is the only one
// declared without the third member.
inline const CommandDecl kChatStreamResponse{"chat_stream_response",
                                             Mode::Async,
                                             {{"userMessage", ParamType::Text},
                                              {"systemPrompt", ParamType::Text, true},
                                              {"imageBase64", ParamType::AnyJson, true},
                                              {"history", ParamType::Text, true},
                                              {"streamId", ParamType::Text, true}}};
inline const CommandDecl kTranscribeAudio{"transcribe_audio", Mode::Async, {{"audioBase64", ParamType::Text}}};
inline const CommandDecl kFetchModels{"fetch_models", Mode::Async, {}};
inline const CommandDecl kGetActivity{"get_activity", Mode::Async, {}};
inline const CommandDecl kCreateSystemPrompt{"create_system_prompt", Mode::Async, {{"userPrompt", ParamType::Text}}};
inline const CommandDecl kFetchPrompts{"fetch_prompts", Mode::Async, {}};

// The context is passed by value, so the binding holds its own copy of the context's functions,
// settings and limits.
void bind_hosted_commands(Dispatcher& dispatcher, HostedContext context);

}  // namespace zorvek::api
