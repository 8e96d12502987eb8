/*
 * Tests three choices about GPU compositing. only_software_rendering looks at each device's
 * extension list and reports whether every listed device is a software rasteriser.
 * choose_compositing takes a forced setting, whether WebKit's own variable is set, and a device
 * lister that it calls only when neither of those settles the answer. webkit_compositing_disabled
 * reads that variable's value.
 */
#include "shell/compositing.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zorvek {
namespace {

using Devices = std::vector<std::string>;

// The lists are as devices report them, and only the software device carries
// EGL_MESA_device_software.
const std::string kLlvmpipe = "EGL_MESA_device_software EGL_EXT_device_drm_render_node";
const std::string kIntel = "EGL_EXT_device_drm EGL_EXT_device_drm_render_node";
const std::string kNvidia = "EGL_NV_device_cuda EGL_EXT_device_drm EGL_EXT_device_drm_render_node";

TEST(Compositing, SoftwareOnlyWhenEveryDeviceIsACpuRasteriser) {
  // The last case shows that the extension must match as a whole word, not as a prefix.
  const std::pair<Devices, bool> cases[] = {
      {{kLlvmpipe}, true},  // a virtual machine, Xvfb, a remote session
      {{kLlvmpipe, kLlvmpipe}, true},
      {{kIntel, kLlvmpipe}, false},  // Mesa lists its software device beside the GPU
      {{kNvidia}, false},
      {{}, false},  // nothing listed says nothing
      {{"EGL_MESA_device_software_extra"}, false},
  };
  for (const auto& [devices, software] : cases)
    EXPECT_EQ(only_software_rendering(devices), software) << ::testing::PrintToString(devices);
}

// Exactly "off" or "on" decides at once, even with WebKit's variable set. An unset value defers to
// that variable. "auto", or any other word, lists the devices.
TEST(Compositing, ForcedModesWinAndTheDevicesAreListedOnlyWhenTheyDecide) {
  struct Case {
    const char* forced;
    bool webkit_variable_set;
    std::optional<Devices> devices;
    Compositing expected;
    bool lists_devices;
  } cases[] = {
      {"off", false, Devices{kIntel}, Compositing::off, false},
      {"on", false, Devices{kLlvmpipe}, Compositing::on, false},
      {"on", true, Devices{kLlvmpipe}, Compositing::on, false},
      {nullptr, true, Devices{kLlvmpipe}, Compositing::unchanged, false},
      {nullptr, false, Devices{kLlvmpipe}, Compositing::off, true},
      {nullptr, false, Devices{kIntel, kLlvmpipe}, Compositing::unchanged, true},
      {nullptr, false, std::nullopt, Compositing::unchanged, true},  // EGL cannot list devices
      {"auto", false, Devices{kLlvmpipe}, Compositing::off, true},
      {"OFF", false, Devices{kIntel}, Compositing::unchanged, true},  // only the exact words force
  };
  for (const auto& c : cases) {
    bool listed = false;
    // The lister records its call, so each case also checks whether the devices were needed at
    // all.
    const auto choice = choose_compositing(c.forced, c.webkit_variable_set, [&] {
      listed = true;
      return c.devices;
    });
    EXPECT_EQ(choice, c.expected) << (c.forced ? c.forced : "(unset)");
    EXPECT_EQ(listed, c.lists_devices) << (c.forced ? c.forced : "(unset)");
  }
}

TEST(Compositing, WebKitsVariableReadAsWebKitReadsIt) {
  EXPECT_FALSE(webkit_compositing_disabled(nullptr));
  EXPECT_FALSE(webkit_compositing_disabled("0"));
  EXPECT_TRUE(webkit_compositing_disabled("1"));
  EXPECT_TRUE(webkit_compositing_disabled(""));  // set, to anything but "0"
}

}  // namespace
}  // namespace zorvek
