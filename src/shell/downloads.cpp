/*
 * Handles the context's downloads. handle_downloads connects download-started with a heap Handler,
 * and each download then gets decide-destination, failed and finished handlers. The destination is
 * either asked for through a native file chooser or picked as a free path in the downloads folder.
 * Outcomes reach options.report as "download-failed" with the URI and error, or
 * "download-finished" with the URI and path. A failure marks the download so that a following
 * finished signal reports nothing.
 */
#include "shell/downloads.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "lib/xdg_dirs.h"
#include "shell/download_name.h"

namespace zorvek {
namespace {

// Key of the mark that the failed handler sets on a download.
constexpr const char* kFailedKey = "zorvek-download-failed";

std::string request_uri(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

std::filesystem::path download_folder() {
  // GLib reads the user's XDG_DOWNLOAD_DIR from user-dirs.dirs.
  const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  // Falls back to ~/Downloads. Directory creation errors are ignored and the folder is returned
  // anyway.
  std::filesystem::path folder = dir ? dir : xdg::home_directory() / "Downloads";
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return folder;
}

void set_destination_path(WebKitDownload* download, const std::string& path) {
  // The GTK 3 API takes the destination as a file URI.
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  // A path that cannot become a URI cancels the download rather than leaving it without a
  // destination.
  if (!uri) {
    webkit_download_cancel(download);
    return;
  }
  webkit_download_set_destination(download, uri);
  g_free(uri);
}

GtkWindow* window_of(WebKitDownload* download) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  if (!view) return nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

// Asks where to save; the download waits until the answer sets its destination or cancels it.
void ask_destination(WebKitDownload* download, const std::string& suggested) {
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new("Save File", window_of(download),
                                                              GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
  gtk_file_chooser_set_current_folder(fc, download_folder().c_str());
  const std::string name = safe_download_name(suggested);
  gtk_file_chooser_set_current_name(fc, name.empty() ? "download" : name.c_str());
  // The extra reference keeps the download alive until the dialog answers; the response callback
  // drops it together with the dialog.
  g_object_ref(download);
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                     auto* dl = static_cast<WebKitDownload*>(data);
                     gchar* path = response == GTK_RESPONSE_ACCEPT
                                       ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))
                                       : nullptr;
                     if (path) {
                       // The dialog has asked before replacing a file.
                       webkit_download_set_allow_overwrite(dl, TRUE);
                       set_destination_path(dl, path);
                       g_free(path);
                     } else {
                       webkit_download_cancel(dl);
                     }
                     g_object_unref(dl);
                     g_object_unref(dialog);
                   }),
                   download);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

struct Handler {
  DownloadOptions options;
};

void on_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto* handler = static_cast<Handler*>(data);

  g_signal_connect(download, "decide-destination",
                   G_CALLBACK(+[](WebKitDownload* dl, gchar* suggested, gpointer d) -> gboolean {
                     auto* h = static_cast<Handler*>(d);
                     const std::string name = suggested ? suggested : "";
                     if (h->options.ask) {
                       ask_destination(dl, name);
                     } else {
                       // A path whose existence check fails counts as free, since exists with an
                       // error code then returns false.
                       const auto path = unique_download_path(download_folder(), name, [](const auto& p) {
                         std::error_code ignored;
                         return std::filesystem::exists(p, ignored);
                       });
                       set_destination_path(dl, path.string());
                     }
                     // TRUE tells WebKit this handler deals with the destination, either set here
                     // or set later by the dialog.
                     return TRUE;
                   }),
                   handler);

  g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload* dl, GError* error, gpointer d) {
                     auto* h = static_cast<Handler*>(d);
                     // Marked before reporting, so the finished signal that follows a failure is
                     // skipped.
                     g_object_set_data(G_OBJECT(dl), kFailedKey, GINT_TO_POINTER(1));
                     // Cancels from a declined dialog or a failed path conversion also go through
                     // webkit_download_cancel, so they are reported here as "cancelled".
                     const bool cancelled = g_error_matches(error, WEBKIT_DOWNLOAD_ERROR,
                                                            WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
                     h->options.report("download-failed",
                                       Json{{"uri", request_uri(dl)},
                                            {"error", cancelled ? std::string("cancelled")
                                                                : std::string(error ? error->message : "failed")}});
                   }),
                   handler);

  g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload* dl, gpointer d) {
                     if (g_object_get_data(G_OBJECT(dl), kFailedKey)) return;
                     auto* h = static_cast<Handler*>(d);
                     std::string path;
                     if (const char* destination = webkit_download_get_destination(dl)) {
                       gchar* file = g_filename_from_uri(destination, nullptr, nullptr);
                       // When the destination is not a file URI, the text is reported as it is.
                       path = file ? file : destination;
                       g_free(file);
                     }
                     h->options.report("download-finished", Json{{"uri", request_uri(dl)}, {"path", path}});
                   }),
                   handler);
}

}  // namespace

void handle_downloads(WebKitWebContext* context, DownloadOptions options) {
  // Lives as long as the context, which lives as long as the program.
  auto* handler = new Handler{std::move(options)};
  // The Handler is deleted by the closure's destroy notify when the connection goes away with the
  // context.
  g_signal_connect_data(
      context, "download-started", G_CALLBACK(on_started), handler,
      +[](gpointer data, GClosure*) { delete static_cast<Handler*>(data); }, GConnectFlags(0));
}

}  // namespace zorvek
