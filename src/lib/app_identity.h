#pragma once
// Names the per-user configuration and data directories (reverse-domain, as desktop files expect).
namespace zorvek {

inline constexpr const char* kAppIdentifier = "com.zorvek.desktop";

}  // namespace zorvek
