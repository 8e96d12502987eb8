#pragma once
// System-wide hotkeys on X11: a passive key grab on the root window of every screen for each
// combination, with every Caps/Num/Scroll Lock variant, read on the GTK main loop through a GDK
// event filter (no second connection, no thread). A grab another client holds is a registration
// error, never a fatal X error. Key repeats are not reported as new presses, and a release is
// matched by key code: releasing either the key or one of the combination's modifiers ends it.
#include "platform/hotkey_service.h"

#include <memory>

namespace zorvek::platform::x11 {

// Needs GTK initialised on its X11 backend; create and use on the main thread.
std::unique_ptr<HotkeyService> make_x11_hotkeys();

}  // namespace zorvek::platform::x11
