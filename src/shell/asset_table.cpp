/*
 * Looks up and decodes the embedded web files. find binary-searches the sorted entries and returns
 * a view into the shared blob. resolve turns a request path into a file, falling back to an HTML
 * page for extension-less routes. decompress and content_type_for then produce the response body
 * and its type.
 */
#include "shell/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstring>

namespace zorvek {

std::optional<Asset> AssetTable::find(std::string_view path) const {
  // lower_bound needs entries_ sorted by path in string_view order; the first entry not below
  // `path` must then equal it exactly.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), path,
                             [](const AssetEntry& e, std::string_view p) { return std::string_view(e.path) < p; });
  if (it == entries_.end() || std::string_view(it->path) != path) return std::nullopt;
  // No bytes are copied: the span points into blob_ at the entry's offset.
  return Asset{it->path, {blob_ + it->offset, it->compressed_size}, it->raw_size};
}

std::optional<Asset> AssetTable::resolve(std::string_view request_path) const {
  // Everything from the first '?' or '#' is cut: "/chats?x=1#a" becomes "/chats".
  std::string_view path = request_path.substr(0, request_path.find_first_of("?#"));
  if (path.empty() || path == "/") return find("/index.html");
  if (auto exact = find(path)) return exact;
  // Takes the last segment: "/assets/app.js" gives "app.js". With no '/', rfind gives npos, and
  // npos + 1 wraps to 0, so the whole path is used.
  const std::string_view last = path.substr(path.rfind('/') + 1);
  // A last segment with a dot names a file, so a missing one gives nothing. "/a/missing.png" gives
  // nothing, while "/chats" falls through to the HTML pages.
  if (last.find('.') != std::string_view::npos) return std::nullopt;
  if (auto dashboard = find("/dashboard.html")) return dashboard;
  return find("/index.html");
}

std::optional<std::string> decompress(const Asset& asset) {
  // The buffer is sized to raw_size. Output that does not fit makes Brotli report failure, and
  // shorter output is caught by the size check.
  std::string out(asset.raw_size, '\0');
  std::size_t size = out.size();
  if (BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &size,
                              reinterpret_cast<uint8_t*>(out.data())) != BROTLI_DECODER_RESULT_SUCCESS ||
      size != asset.raw_size)
    return std::nullopt;
  return out;
}

std::string_view content_type_for(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".wasm", "application/wasm"},
      {".onnx", "application/octet-stream"},
      {".txt", "text/plain; charset=utf-8"},
  };
  // The extension runs from the last dot and must match exactly. "app.JS" gets
  // application/octet-stream, and so does "/a.b/c", since ".b/c" matches nothing.
  const auto dot = path.rfind('.');
  if (dot != std::string_view::npos) {
    const std::string_view ext = path.substr(dot);
    for (const auto& [e, type] : kTypes)
      if (e == ext) return type;
  }
  return "application/octet-stream";
}

}  // namespace zorvek
