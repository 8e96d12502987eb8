#pragma once
// The embedded web UI: a sorted table of Brotli-compressed files and the lookup the asset server
// answers page requests with.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zorvek {

struct AssetEntry {
  const char* path;  // "/index.html", "/assets/index-abc.js"
  std::size_t offset;
  std::size_t compressed_size;
  std::size_t raw_size;
};

struct Asset {
  std::string_view path;
  std::span<const unsigned char> compressed;
  std::size_t raw_size;
};

class AssetTable {
 public:
  // `entries` sorted by path; `blob` holds the compressed bytes they point into.
  AssetTable(std::span<const AssetEntry> entries, const unsigned char* blob) : entries_(entries), blob_(blob) {}

  // The file for a request path: the file itself; for a route of the web UI (a path whose last
  // segment has no extension) the page of the window that shows it: "/index.html" for "/" (the
  // bar), "/dashboard.html" for every other route such as "/chats" ("/index.html" in a build
  // without it); nothing for a missing file. A query or fragment is ignored.
  std::optional<Asset> resolve(std::string_view request_path) const;
  std::optional<Asset> find(std::string_view path) const;
  std::size_t size() const { return entries_.size(); }

 private:
  std::span<const AssetEntry> entries_;
  const unsigned char* blob_;
};

// The files built into this executable.
AssetTable embedded_assets();

// Decompresses an asset; nothing when the data is corrupt.
std::optional<std::string> decompress(const Asset& asset);

// Content type by extension, with charset for text types.
std::string_view content_type_for(std::string_view path);

}  // namespace zorvek
