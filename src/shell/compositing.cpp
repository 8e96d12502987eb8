/*
 * Decides whether WebKit's GL compositing is turned off. The order of checks is a forced setting,
 * then an existing WebKit variable, then whether every EGL device is a software rasteriser.
 * apply_compositing writes the choice into WEBKIT_DISABLE_COMPOSITING_MODE.
 */
#include "shell/compositing.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zorvek {

namespace {
constexpr const char* kWebKitVariable = "WEBKIT_DISABLE_COMPOSITING_MODE";
}

// An empty list gives false, so having no devices listed never counts as software-only.
bool only_software_rendering(const std::vector<std::string>& devices) {
  return !devices.empty() && std::all_of(devices.begin(), devices.end(), [](const std::string& extensions) {
    // Extension names are separated by spaces; match whole names only.
    const std::string padded = " " + extensions + " ";
    return padded.find(" EGL_MESA_device_software ") != std::string::npos;
  });
}

Compositing choose_compositing(const char* forced, bool webkit_variable_set,
                               const std::function<std::optional<std::vector<std::string>>()>& devices) {
  if (forced && std::strcmp(forced, "off") == 0) return Compositing::off;
  if (forced && std::strcmp(forced, "on") == 0) return Compositing::on;
  if (webkit_variable_set) return Compositing::unchanged;
  // devices() is called only here. Its nullopt, when listing failed, leaves compositing unchanged.
  const auto listed = devices();
  if (listed && only_software_rendering(*listed)) return Compositing::off;
  return Compositing::unchanged;
}

void apply_compositing(Compositing choice) {
  if (choice == Compositing::off) setenv(kWebKitVariable, "1", 1);
  if (choice == Compositing::on) unsetenv(kWebKitVariable);
}

// Unset, or exactly "0", means compositing is on; "1" or any other text means it is off.
bool webkit_compositing_disabled(const char* variable) { return variable && std::strcmp(variable, "0") != 0; }

}  // namespace zorvek
