/*
 * Builds a small asset table the way the packer does, one Brotli stream per file packed into a
 * single blob, and checks routing, the fallback of a build with one page, decompression and
 * content types. Each table entry points into the fixture's strings and blob, so the fixture has
 * to outlive every table and asset taken from it.
 */
#include "shell/asset_table.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvek {
namespace {

// A small table built the way the packer builds the real one.
struct Fixture {
  // The paths are listed in byte order.
  std::vector<std::string> paths = {"/assets/app-1a2b.js", "/assets/logo.svg", "/dashboard.html", "/favicon.ico",
                                    "/index.html"};
  // Bodies match paths by index. Both pages share one body, so the routing test tells them apart
  // by path alone.
  std::vector<std::string> bodies = {"console.log(1)", "<svg/>", "<!doctype html><div id=root></div>", "ico",
                                     "<!doctype html><div id=root></div>"};
  // All compressed bodies, one after another; each entry records its own offset into this blob.
  std::vector<unsigned char> blob;
  std::vector<AssetEntry> entries;

  Fixture() { build(); }
  // Without the dashboard's page: a build of one page for every window.
  explicit Fixture(bool one_page) {
    if (one_page) {
      // Index 2 is /dashboard.html in both vectors. It has to be erased before build(), because
      // entries keep pointers into paths and offsets into blob.
      paths.erase(paths.begin() + 2);
      bodies.erase(bodies.begin() + 2);
    }
    build();
  }
  void build() {
    for (std::size_t i = 0; i < paths.size(); ++i) {
      // The buffer is sized for the worst case. size goes in as that capacity and comes back as
      // the compressed length, which decides how much is appended below.
      std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(bodies[i].size()) + 16);
      std::size_t size = out.size();
      BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bodies[i].size(),
                            reinterpret_cast<const uint8_t*>(bodies[i].data()), &size, out.data());
      // The offset is the blob's size before this body is appended. It is followed by the
      // compressed length and the raw length.
      entries.push_back({paths[i].c_str(), blob.size(), size, bodies[i].size()});
      blob.insert(blob.end(), out.begin(), out.begin() + static_cast<long>(size));
    }
  }
  // The table reads straight from blob's memory, so blob must not grow or be destroyed while the
  // table is in use.
  AssetTable table() const { return AssetTable(entries, blob.data()); }
};

TEST(AssetTable, ResolvesFilesRoutesAndMisses) {
  Fixture f;
  const AssetTable t = f.table();
  struct Case {
    const char* request;
    const char* served;  // nullptr: not found
  };
  // A bare or empty path, with or without a query, gives the bar's page. Extensionless routes give
  // the dashboard's page. Fragments and queries are ignored for files. A missing asset, an unknown
  // file, or a path continuing past a file name resolves to nothing.
  for (const Case& c : std::vector<Case>{
           {"/", "/index.html"},  // the bar's page
           {"", "/index.html"},
           {"/?x=1", "/index.html"},
           {"/index.html", "/index.html"},
           {"/chats", "/dashboard.html"},  // every other route: the dashboard's page
           {"/chats/view/conv_1_abc", "/dashboard.html"},
           {"/settings?tab=1", "/dashboard.html"},
           {"/dashboard.html", "/dashboard.html"},
           {"/assets/app-1a2b.js", "/assets/app-1a2b.js"},
           {"/assets/logo.svg#x", "/assets/logo.svg"},
           {"/assets/missing.js", nullptr},
           {"/robots.txt", nullptr},
           {"/assets/app-1a2b.js/extra.map", nullptr},
       }) {
    auto a = t.resolve(c.request);
    if (!c.served) {
      EXPECT_FALSE(a) << c.request;
      continue;
    }
    ASSERT_TRUE(a) << c.request;
    EXPECT_EQ(a->path, c.served) << c.request;
  }
}

TEST(AssetTable, ABuildOfOnePageAnswersItForEveryRoute) {
  Fixture f(true);
  const AssetTable t = f.table();
  // Without /dashboard.html in the table, every route, including ones that would otherwise give
  // the dashboard's page, falls back to /index.html.
  for (const char* route : {"/", "/chats", "/chats/view/conv_1_abc", "/settings"}) {
    auto a = t.resolve(route);
    ASSERT_TRUE(a) << route;
    EXPECT_EQ(a->path, std::string_view("/index.html")) << route;
  }
}

TEST(AssetTable, DecompressesToTheOriginalBytesAndRefusesCorruptData) {
  Fixture f;
  const AssetTable t = f.table();
  for (std::size_t i = 0; i < f.paths.size(); ++i) {
    auto a = t.find(f.paths[i]);
    ASSERT_TRUE(a);
    EXPECT_EQ(decompress(*a), f.bodies[i]);
  }
  // One byte in the middle is flipped and the last byte dropped, so the stream can neither decode
  // cleanly nor reach the raw size; decompress must return nothing.
  auto a = *t.find("/index.html");
  std::vector<unsigned char> broken(a.compressed.begin(), a.compressed.end());
  broken[broken.size() / 2] ^= 0x5a;
  broken.resize(broken.size() - 1);
  EXPECT_FALSE(decompress(Asset{a.path, broken, a.raw_size}));
}

TEST(AssetTable, ContentTypesByExtension) {
  // A path with no extension gets the generic binary type.
  EXPECT_EQ(content_type_for("/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(content_type_for("/assets/a.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(content_type_for("/assets/ort.wasm"), "application/wasm");
  EXPECT_EQ(content_type_for("/assets/KaTeX.woff2"), "font/woff2");
  EXPECT_EQ(content_type_for("/noext"), "application/octet-stream");
}

}  // namespace
}  // namespace zorvek
