/*
 * Lists EGL devices through the device-enumeration client extension. Its two entry points are
 * fetched at run time, and the result is one extension string per device. The result is nothing
 * when the extension or either entry point is missing, or when the query fails.
 */
#include "platform/egl/egl_devices.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <array>

namespace zorvek::platform::egl {

std::optional<std::vector<std::string>> egl_device_extensions() {
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!client || std::string(client).find("EGL_EXT_device_enumeration") == std::string::npos) return std::nullopt;
  const auto query_devices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
  const auto query_string =
      reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
  if (!query_devices || !query_string) return std::nullopt;
  // At most 16 devices are asked for, so any beyond that are not reported.
  std::array<EGLDeviceEXT, 16> devices{};
  EGLint count = 0;
  if (!query_devices(static_cast<EGLint>(devices.size()), devices.data(), &count)) return std::nullopt;
  std::vector<std::string> out;
  for (EGLint i = 0; i < count; ++i) {
    const char* extensions = query_string(devices[i], EGL_EXTENSIONS);
    // A device without an extension string still gets an entry, an empty string, so positions stay
    // in step with the device list.
    out.emplace_back(extensions ? extensions : "");
  }
  return out;
}

}  // namespace zorvek::platform::egl
