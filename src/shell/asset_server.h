#pragma once
// Answers the pages' requests on our scheme from the embedded files.
#include "shell/shell.h"

#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace zorvek {

class AssetTable;

// Files the program makes when a page asks for them, by path; `label_of` names the asking view's
// window.
struct ServedFiles {
  std::function<std::string(WebKitWebView*)> label_of;
  std::map<std::string, std::function<std::optional<ServedFile>(const std::string&)>, std::less<>> files;
};

// The policy every page of ours is served with.
inline constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self' http: https:; "
    "worker-src 'self' blob:; object-src 'none'; frame-src 'none'";

// Registers the scheme on `context` as secure and CORS-enabled, answering from `served` and then
// from `assets` (both must outlive the context).
void register_asset_scheme(WebKitWebContext* context, const AssetTable& assets, const ServedFiles& served);

}  // namespace zorvek
