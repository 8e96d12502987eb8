#pragma once
// Two background messages to the hosted service: an error report after a failed hosted answer
// or transcription, and a usage record after a hosted answer. Neither reaches the user; a
// failed check ends the task silently.
#include "api/hosted_context.h"

#include <optional>
#include <string>

namespace zorvek::api {

// The report's body for the diagnostic log, with the credential key hidden.
std::string redacted_report(Json body);

void report_api_error(const HostedContext& ctx, const std::string& message, const std::string& endpoint,
                      const std::optional<std::string>& provider, const std::optional<std::string>& model);

void user_activity(const HostedContext& ctx, const std::string& model_name, const std::string& app_version,
                   const std::optional<Json>& usage);

// Both, started with ctx.background; the task keeps its own copies of what it is given.
void start_error_report(const HostedContext& ctx, std::string message, std::string endpoint,
                        std::optional<std::string> provider, std::optional<std::string> model);
void start_usage_record(const HostedContext& ctx, std::string model_name, std::optional<Json> usage);

}  // namespace zorvek::api
