/*
 * Decides which URIs are downloads of our own pages and builds safe, non-clashing file names for
 * them.
 */
#include "shell/download_name.h"

#include "shell/acl.h"

namespace zorvek {

bool is_page_download(std::string_view uri) {
  constexpr std::string_view blob = "blob:";
  // Strips "blob:" and checks the rest as one of our pages.
  return uri.substr(0, blob.size()) == blob && is_own_page(uri.substr(blob.size()));
}

std::string safe_download_name(const std::string& suggested) {
  std::string name;
  for (unsigned char c : suggested) {
    // Each byte is checked alone. Bytes of 0x80 and above, such as UTF-8 sequences, are kept,
    // while "a/b" becomes "a_b".
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f)
      name += '_';
    else
      name += static_cast<char>(c);
  }
  // Only "." and ".." are refused; "..." is kept.
  if (name == "." || name == "..") return "";
  return name;
}

std::filesystem::path unique_download_path(const std::filesystem::path& folder, const std::string& suggested,
                                           const std::function<bool(const std::filesystem::path&)>& exists) {
  std::string name = safe_download_name(suggested);
  if (name.empty()) name = "download";
  std::filesystem::path candidate = folder / name;
  if (!exists(candidate)) return candidate;
  // "notes.md" → "notes (1).md"; a leading dot is part of the stem (".md" → ".md (1)").
  const std::string::size_type dot = name.rfind('.');
  const bool has_ext = dot != std::string::npos && dot > 0;
  const std::string stem = has_ext ? name.substr(0, dot) : name;
  const std::string ext = has_ext ? name.substr(dot) : "";
  // The loop has no bound; it stops at the first n for which `exists` says no.
  for (int n = 1;; ++n) {
    candidate = folder / (stem + " (" + std::to_string(n) + ")" + ext);
    if (!exists(candidate)) return candidate;
  }
}

}  // namespace zorvek
