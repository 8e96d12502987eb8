#pragma once
// Answers the pages' requests on our scheme from the embedded files.
#include <webkit2/webkit2.h>

namespace zorvek {

class AssetTable;

// The policy every page of ours is served with.
inline constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self' http: https:; "
    "worker-src 'self' blob:; object-src 'none'; frame-src 'none'";

// Registers the scheme on `context` as secure and CORS-enabled, answering from `assets`
// (which must outlive the context).
void register_asset_scheme(WebKitWebContext* context, const AssetTable& assets);

}  // namespace zorvek
