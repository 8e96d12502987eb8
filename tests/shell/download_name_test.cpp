#include "shell/download_name.h"

#include <set>

#include <gtest/gtest.h>

namespace zorvek {
namespace {

struct NameCase {
  const char* suggested;
  std::set<std::string> taken;
  const char* expected;
};

class DownloadPath : public testing::TestWithParam<NameCase> {};

TEST_P(DownloadPath, LandsInTheFolderWithoutReplacingAFile) {
  const NameCase& c = GetParam();
  const std::filesystem::path folder = "/home/u/Downloads";
  // Only names directly in the folder count as taken, so a result that leaves the folder would
  // also fail.
  const auto exists = [&](const std::filesystem::path& p) {
    return p.parent_path() == folder && c.taken.count(p.filename().string()) > 0;
  };
  EXPECT_EQ(unique_download_path(folder, c.suggested, exists), folder / c.expected);
}

// A name with only a leading dot, such as ".md", has no extension. Separators and newlines become
// '_', and ".." or an empty name falls back to "download".
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadPath,
    testing::Values(NameCase{"notes.md", {}, "notes.md"}, NameCase{"notes.md", {"notes.md"}, "notes (1).md"},
                    NameCase{"notes.md", {"notes.md", "notes (1).md"}, "notes (2).md"},
                    NameCase{"README", {"README"}, "README (1)"}, NameCase{".md", {".md"}, ".md (1)"},
                    NameCase{"../../etc/passwd", {}, ".._.._etc_passwd"}, NameCase{"..", {}, "download"},
                    NameCase{"", {"download"}, "download (1)"}, NameCase{"a\nb.md", {}, "a_b.md"}));

TEST(PageDownload, OnlyBlobAddressesOfOurOwnPages) {
  EXPECT_TRUE(is_page_download("blob:zorvek://localhost/4f1c-77"));
  // These are refused: a look-alike host, another scheme, a bare page address, and "blob:" with
  // nothing after it.
  for (const char* other :
       {"zorvek://localhost/chats", "blob:https://example.com/4f1c", "blob:zorvek://evil/x",
        "blob:zorvek://localhost.evil/x", "https://localhost/file.md", "blob:zorvekx://localhost/x", "blob:", ""})
    EXPECT_FALSE(is_page_download(other)) << other;
}

}  // namespace
}  // namespace zorvek
