// Which addresses are saved as downloads, and where one lands when nobody is asked: the suggested
// name in a folder, never over a file that is already there.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace zorvek {

// A file one of our own pages made and links to (a blob address of our scheme's origin): saved
// as a download instead of being shown.
bool is_page_download(std::string_view uri);

// A file name made safe to join to a folder: no path separators, no "." or "..", no control
// characters; empty when nothing usable is left.
std::string safe_download_name(const std::string& suggested);

// `folder`/`name`, or `folder`/"stem (n)ext" with the smallest n from 1 for which `exists` says
// no. An unusable name becomes "download".
std::filesystem::path unique_download_path(const std::filesystem::path& folder, const std::string& suggested,
                                           const std::function<bool(const std::filesystem::path&)>& exists);

}  // namespace zorvek
