#pragma once
// The plug-in behind "plugin:event|…": an event a page emits reaches every window and the native
// listeners.
#include "lib/events.h"
#include "shell/plugin.h"

#include <memory>

namespace zorvek {

std::unique_ptr<Plugin> make_event_plugin(EventBus& bus);

}  // namespace zorvek
