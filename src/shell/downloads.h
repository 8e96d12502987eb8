// Downloads a page starts (an exported file: a link to a blob address): saved where the user
// chooses in a save dialog, or, under automation, into the XDG download folder without asking.
// Each download is reported to the pages once the file is written ("download-finished" {uri,
// path}) or when it is not ("download-failed" {uri, error}; "cancelled" when the user closed the
// dialog), keyed by the address it started from.
#pragma once

#include <functional>
#include <string>

#include <webkit2/webkit2.h>

#include "lib/events.h"

namespace zorvek {

struct DownloadOptions {
  bool ask = true;  // false: no dialog, straight into the download folder
  std::function<void(const std::string& event, const Json& payload)> report;
};

void handle_downloads(WebKitWebContext* context, DownloadOptions options);

}  // namespace zorvek
