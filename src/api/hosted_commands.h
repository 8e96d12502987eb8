#pragma once
// The hosted-service and settings-file commands of the command table.
#include "api/hosted_context.h"
#include "lib/dispatcher.h"

namespace zorvek::api {

void bind_hosted_commands(Dispatcher& dispatcher, HostedContext context);

}  // namespace zorvek::api
