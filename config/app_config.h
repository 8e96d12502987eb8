#pragma once
// What the program knows about itself from the moment it is built: package information, the
// window that exists from the start, the capability table.
#include "config/capability.h"
#include "config/window_options.h"

#include <string>
#include <vector>

namespace zorvek {

struct PackageInfo {
  std::string product_name;
  std::string version;
  std::string description;
  std::string identifier;  // names the per-user configuration and data directories
};

struct AppConfig {
  PackageInfo package;
  std::vector<WindowOptions> windows;
  Capability capability;
  std::vector<std::string> sql_preload;
};

inline constexpr const char* kAppVersion = "0.1.10";

AppConfig build_context();

}  // namespace zorvek
