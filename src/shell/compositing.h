#pragma once
// Whether WebKit composites its pages with OpenGL. With a GPU that is the fast path; where only a
// software renderer exists (virtual machines, remote sessions, Xvfb) it costs about 120 MiB and a
// slower start for pages that look the same, so there it is turned off.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zorvek {

enum class Compositing {
  unchanged,  // WebKit's own default, or what the user already put in its environment variable
  off,
  on,
};

// True when EGL lists devices and every one of them is a CPU rasteriser; `devices` holds each
// device's extension string.
bool only_software_rendering(const std::vector<std::string>& devices);

// `forced` is ZORVEK_COMPOSITING ("on" or "off" force a mode; unset or anything else decides from
// the devices); `webkit_variable_set` says whether WEBKIT_DISABLE_COMPOSITING_MODE is set already,
// a choice that is left alone. The devices are listed only when the choice depends on them.
Compositing choose_compositing(const char* forced, bool webkit_variable_set,
                               const std::function<std::optional<std::vector<std::string>>()>& devices);

// Puts the choice into WebKit's environment; must run before GTK starts.
void apply_compositing(Compositing choice);

// Whether WebKit's compositing is off in this process, read as WebKit reads its variable. Without
// it a view blends each repainted area over what the area held before (WebKit keeps its own copy
// of the page), so a see-through part of a page keeps faint traces of everything once drawn
// under it: a transparent window's surfaces must be opaque then.
bool webkit_compositing_disabled(const char* variable);

}  // namespace zorvek
