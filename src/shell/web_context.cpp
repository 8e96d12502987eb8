// The web context: one for every window, so storage is shared and events between windows work.
#include "shell/asset_server.h"
#include "shell/downloads.h"
#include "shell/shell_impl.h"
#include "lib/xdg_dirs.h"

#include <glib/gstdio.h>

namespace zorvek {

namespace {

// Creates `dir` and its parents; the leaf is owner-only.
void make_private_dir(const std::string& dir) {
  g_mkdir_with_parents(dir.c_str(), 0700);
  g_chmod(dir.c_str(), 0700);
}

}  // namespace

void Shell::Impl::create_context() {
  // Our own XDG lookup: GLib's takes a relative XDG_DATA_HOME or HOME as it is.
  const std::string base = (xdg::data_home() / config.package.identifier).string();
  const std::string cache = (xdg::cache_home() / config.package.identifier).string();
  make_private_dir(base + "/webdata");
  make_private_dir(cache + "/webcache");
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", (base + "/webdata").c_str(),
                                                                   "base-cache-directory",
                                                                   (cache + "/webcache").c_str(), nullptr);
  context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  register_asset_scheme(context, assets, served);
  handle_downloads(context,
                   {.ask = !options.automation,
                    .report = [this](const std::string& event, const Json& payload) { events.emit(event, payload); }});

  if (options.automation) allow_automation();
}

}  // namespace zorvek
