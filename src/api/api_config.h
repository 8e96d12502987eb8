#pragma once
// The per-request configuration the hosted service gives before each chat answer and each
// transcription, and the rules that turn a failure's texts into the message the user sees.
#include "api/conventions.h"

#include <string>
#include <vector>

namespace zorvek::api {

inline constexpr const char* kDefaultErrorMessage =
    "Something went wrong. Please try switching to a different model or contact support.";

// Throws HostedError with the text the calling command rejects with.
ApiResponseConfig fetch_api_response_config(const HostedContext& ctx, const std::optional<std::string>& provider,
                                            const std::optional<std::string>& model);

// The first rule whose "includes" occurs in the first text that any rule matches; else the
// blank rule, else the first rule; with no rules the default message.
std::string map_api_error_message(const std::vector<ApiConfigError>& rules, const std::vector<std::string>& texts);

}  // namespace zorvek::api
