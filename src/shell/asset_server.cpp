/*
 * Serves the program's URI scheme to WebKit. register_asset_scheme installs handle_request with a
 * heap Sources that points at the asset table and the program-made files. WebKit deletes that
 * Sources when it drops the handler. Each request must first pass is_own_page. It is then looked
 * up among the made files by exact path, and only after that resolved in the asset table and
 * decompressed. Every success goes through finish with headers from headers_for, and every miss
 * ends the request with a not-found error.
 */
#include "shell/asset_server.h"

#include "shell/acl.h"
#include "shell/asset_table.h"

#include <libsoup/soup.h>

#include <string>

namespace zorvek {

namespace {

// Ends the request with an error instead of a response. The GError is still owned here after the
// call, so it is freed.
void finish_not_found(WebKitURISchemeRequest* request, const char* path) {
  GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found: %s", path);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

struct Sources {
  const AssetTable* assets;
  const ServedFiles* served;
};

// The returned headers are handed to finish, which gives them to the response; the caller does not
// free them.
SoupMessageHeaders* headers_for(const std::string& type) {
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", kContentSecurityPolicy);
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  return headers;
}

void finish(WebKitURISchemeRequest* request, GInputStream* stream, gint64 size, const std::string& type,
            SoupMessageHeaders* headers) {
  // The size passed is the full body length, summed by the caller before the response is built.
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  // The header list replaces the whole set, so the content type goes in it too.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// A file the program makes: its parts are handed over as they are, each kept alive by its owner.
void finish_served(WebKitURISchemeRequest* request, ServedFile file) {
  // The parts are chained into one memory stream without copying. Each GBytes wraps a part's data
  // in place, and its free function deletes a heap copy of the part's owner pointer, so the data
  // lives as long as the stream holds the bytes.
  GInputStream* stream = g_memory_input_stream_new();
  gint64 size = 0;
  for (auto& part : file.parts) {
    auto* owner = new std::shared_ptr<const void>(std::move(part.owner));
    GBytes* bytes = g_bytes_new_with_free_func(
        part.data, part.size, [](gpointer data) { delete static_cast<std::shared_ptr<const void>*>(data); }, owner);
    g_memory_input_stream_add_bytes(G_MEMORY_INPUT_STREAM(stream), bytes);
    g_bytes_unref(bytes);
    // The total is the sum of the part sizes: parts of 10 and 20 bytes give 30.
    size += static_cast<gint64>(part.size);
  }
  finish(request, stream, size, file.content_type, headers_for(file.content_type));
  g_object_unref(stream);
}

void handle_request(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto* sources = static_cast<const Sources*>(user_data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // Our pages exist under our own host only, never under another origin of our scheme.
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // A missing URI is reported with empty text in the error message.
  if (!uri || !is_own_page(uri)) return finish_not_found(request, uri ? uri : "");
  // Made files are checked before embedded assets, so one with the same path wins. The lookup
  // matches the path string exactly, and a null path is looked up as empty.
  if (auto made = sources->served->files.find(std::string_view(path ? path : ""));
      made != sources->served->files.end()) {
    // The maker gets the asking view's window label and may return nothing, which is answered as
    // not found.
    auto file = made->second(sources->served->label_of(webkit_uri_scheme_request_get_web_view(request)));
    if (!file) return finish_not_found(request, path);
    return finish_served(request, std::move(*file));
  }
  // A null path resolves like "/".
  auto asset = sources->assets->resolve(path ? path : "/");
  if (!asset) return finish_not_found(request, path ? path : "/");
  auto body = decompress(*asset);
  // Corrupt compressed data is answered as not found, not as a server error.
  if (!body) return finish_not_found(request, path);

  const std::string type(content_type_for(asset->path));
  const gsize size = body->size();
  // The decompressed body is a local string that is freed when this handler returns, so g_memdup2
  // copies it into memory the GBytes owns.
  GBytes* bytes = g_bytes_new_take(g_memdup2(body->data(), size), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  finish(request, stream, static_cast<gint64>(size), type, headers_for(type));
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

// The scheme is marked secure and CORS-enabled on the context's security manager, right after its
// handler is registered.
void register_asset_scheme(WebKitWebContext* context, const AssetTable& assets, const ServedFiles& served) {
  const std::string scheme(kAppScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), handle_request, new Sources{&assets, &served},
                                         [](gpointer data) { delete static_cast<Sources*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace zorvek
