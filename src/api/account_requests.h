#pragma once
// The hosted service's account requests for the dashboard: the model list, the usage history,
// the system-prompt generator and the prompt gallery. Each throws HostedError with the text
// its command rejects with.
#include "api/hosted_context.h"
#include "api/records.h"

#include <string>

namespace zorvek::api {

Json fetch_models(const HostedContext& ctx);
// The reply's JSON value as JSON text, its content unchanged.
std::string get_activity(const HostedContext& ctx);
SystemPromptResponse create_system_prompt(const HostedContext& ctx, const std::string& user_prompt);
DrobelPromptsResponse fetch_prompts(const HostedContext& ctx);

}  // namespace zorvek::api
