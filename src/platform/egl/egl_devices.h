#pragma once
// The rendering devices EGL knows of, each as its extension string (a CPU rasteriser says
// "EGL_MESA_device_software"). Listing them loads no driver, so it costs a couple of
// milliseconds where creating a context to read the renderer's name costs tens (LLVM loads).
#include <optional>
#include <string>
#include <vector>

namespace zorvek::platform::egl {

// Nothing when EGL cannot list its devices.
std::optional<std::vector<std::string>> egl_device_extensions();

}  // namespace zorvek::platform::egl
