// The settings file: its commands, its strict reading, atomic owner-only writes, and a damaged
// file never silently replaced.
#include "support/temp_dir.h"
#include "storage/settings_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace zorvek::storage {
namespace {

// Reads in binary, so tests compare the exact bytes on disk.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream closes at the end of the statement, so the bytes are on disk before the
// next line reads them.
void write_file(const std::filesystem::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Members are initialised in declaration order, and each one uses the member above it. The
// settings directory does not exist yet when a test starts.
class SettingsFileTest : public ::testing::Test {
 protected:
  dbtest::TempDir temp;
  std::filesystem::path dir = temp.path() / "data" / "com.zorvek.desktop";
  std::filesystem::path file = dir / "secure_storage.json";
  SettingsFile settings{dir};
};

TEST_F(SettingsFileTest, MissingFileReadsAllNullAndNothingIsCreated) {
  auto got = settings.get();
  ASSERT_TRUE(got.ok());
  // Stored field names lack the "drobel_" prefix that the save and remove keys carry, and all
  // three fields are always written, in this order.
  EXPECT_EQ(got.value().dump(), R"({"service_key":null,"instance_id":null,"selected_drobel_model":null})");
  // A remove with no file returns no error and must not create one.
  EXPECT_FALSE(settings.remove({"drobel_service_key", "not-a-key"}));
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(SettingsFileTest, SaveWritesCompactOrderedOwnerOnlyAndReadsBack) {
  const std::string model =
      R"({"provider":"P","name":"N","id":"i","model":"m","description":"d","modality":"text","isAvailable":true})";
  // save returns an empty result on success and the error text otherwise.
  ASSERT_FALSE(settings.save({{"selected_drobel_model", model}}));
  // The model is stored as a JSON string (Json(model).dump() quotes it), not as a nested object.
  EXPECT_EQ(slurp(file),
            R"({"service_key":null,"instance_id":null,"selected_drobel_model":)" + Json(model).dump() + "}");
  // The same key twice in one save: the later value wins ("k2"), and fields that are not named
  // keep their values.
  ASSERT_FALSE(
      settings.save({{"drobel_service_key", "k1"}, {"drobel_instance_id", "i1"}, {"drobel_service_key", "k2"}}));
  EXPECT_EQ(settings.get().value(), Json::parse(R"({"service_key":"k2","instance_id":"i1","selected_drobel_model":)" +
                                                Json(model).dump() + "}"));
  // Removal sets the field to null instead of deleting the key.
  ASSERT_FALSE(settings.remove({"selected_drobel_model"}));
  EXPECT_EQ(slurp(file), R"({"service_key":"k2","instance_id":"i1","selected_drobel_model":null})");

  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Only the file itself is left: no temporary file stays behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
}

// A single bad key (wrong case, or a leading space) refuses the whole batch, and the message
// quotes the key exactly as given.
TEST_F(SettingsFileTest, AnInvalidKeyRefusesTheWholeChangeAndLeavesTheFileAsItWas) {
  ASSERT_FALSE(settings.save({{"drobel_service_key", "kept"}}));
  const std::string before = slurp(file);
  EXPECT_EQ(settings.save({{"drobel_instance_id", "lost"}, {"Drobel_service_key", "x"}}),
            "Invalid storage key: Drobel_service_key");
  EXPECT_EQ(settings.remove({"drobel_service_key", " selected_drobel_model"}),
            "Invalid storage key:  selected_drobel_model");
  EXPECT_EQ(slurp(file), before);
}

TEST_F(SettingsFileTest, UnknownKeysAreDroppedAtTheNextWrite) {
  std::filesystem::create_directories(dir);
  write_file(file, R"({"service_key":"k","extra":[1,2],"instance_id":"i"})");
  EXPECT_EQ(settings.get().value()["service_key"], "k");
  // An empty save still rewrites the file in the fixed form, so "extra" is gone.
  ASSERT_FALSE(settings.save({}));
  EXPECT_EQ(slurp(file), R"({"service_key":"k","instance_id":"i","selected_drobel_model":null})");
}

TEST_F(SettingsFileTest, UnreadableContentsFailReadingAndRemoving) {
  std::filesystem::create_directories(dir);
  // Plain non-JSON, a duplicate field, a number where a string belongs, and an array instead of an
  // object.
  const char* cases[] = {"not json", R"({"service_key":"a","service_key":"b"})", R"({"instance_id":5})", "[]"};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    write_file(file, text);
    auto got = settings.get();
    ASSERT_FALSE(got.ok());
    EXPECT_TRUE(got.error().starts_with("Failed to parse storage file: ")) << got.error();
    // remove reads the file before changing it, so it fails the same way and leaves the bytes
    // untouched.
    auto removed = settings.remove({"drobel_service_key"});
    ASSERT_TRUE(removed);
    EXPECT_TRUE(removed->starts_with("Failed to parse storage file: "));
    EXPECT_EQ(slurp(file), text);
  }
  write_file(file, R"({"service_key":"a","service_key":"b"})");
  EXPECT_NE(settings.get().error().find("duplicate field `service_key`"), std::string::npos);
}

// Bytes that are not UTF-8 are not text: reading and removing fail saying so (the message
// itself valid UTF-8, so a page can show it), and a save keeps the file beside the new one.
TEST_F(SettingsFileTest, AFileThatIsNotUtf8TextFailsToReadAndIsKeptBySaving) {
  std::filesystem::create_directories(dir);
  // 0xE9 is invalid UTF-8 here. Its offset is 19: "{" 0, quote 1, service_key 2 to 12, quote 13,
  // colon 14, quote 15, c a f 16 to 18.
  const std::string latin1 = "{\"service_key\":\"caf\xE9\",\"instance_id\":\"i\"}";
  write_file(file, latin1);
  const std::string expected = "Failed to read storage file: the file is not UTF-8 text (an invalid byte at offset 19)";
  EXPECT_EQ(settings.get().error(), expected);
  EXPECT_EQ(settings.read().error(), expected);
  EXPECT_EQ(settings.remove({"drobel_service_key"}), expected);
  EXPECT_EQ(slurp(file), latin1);

  // The save succeeds without reading the old values, so only the new field is set and the others
  // are null.
  ASSERT_FALSE(settings.save({{"drobel_instance_id", "new"}}));
  EXPECT_EQ(slurp(file), R"({"service_key":null,"instance_id":"new","selected_drobel_model":null})");
  std::vector<std::string> kept;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path() != file) kept.push_back(slurp(e.path()));
  EXPECT_EQ(kept, std::vector<std::string>{latin1});
}

TEST_F(SettingsFileTest, SavingOverADamagedFileKeepsItBesideTheNewOne) {
  std::filesystem::create_directories(dir);
  const std::string damaged = R"({"service_key":"precious-key","instance_id":"precious-id",)";
  write_file(file, damaged);
  // Truncated JSON is not reused: the new file starts from nulls, and the old bytes move to a file
  // named "secure_storage.damaged-…".
  ASSERT_FALSE(settings.save({{"selected_drobel_model", "m"}}));
  EXPECT_EQ(slurp(file), R"({"service_key":null,"instance_id":null,"selected_drobel_model":"m"})");
  std::vector<std::filesystem::path> kept;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path() != file) kept.push_back(e.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(kept[0].filename().string().starts_with("secure_storage.damaged-"));
  EXPECT_EQ(slurp(kept[0]), damaged);
}

TEST_F(SettingsFileTest, PathFailuresAreReported) {
  // rfind(prefix, 0) == 0 tests for a prefix. An empty path gives the first message, and a path
  // under a regular file gives the second, because no directory can be made there.
  EXPECT_EQ(SettingsFile({}).get().error().rfind("Failed to get app data directory: ", 0), 0u);
  write_file(temp.path() / "plain-file", "x");
  SettingsFile blocked(temp.path() / "plain-file" / "sub");
  EXPECT_EQ(blocked.get().error().rfind("Failed to create app data directory: ", 0), 0u);
}

TEST_F(SettingsFileTest, ConcurrentSavesAndReadsNeverSeeHalfAFileOrLoseAChange) {
  ASSERT_FALSE(settings.save({}));
  std::atomic<bool> stop{false};
  std::atomic<int> bad_reads{0};
  // Reads the file without the lock, as another program would: the rename keeps it whole.
  std::thread reader([&] {
    while (!stop)
      if (!parse_settings(slurp(file)).ok()) ++bad_reads;
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w) {
    writers.emplace_back([&, w] {
      // Odd writers set the service key and even writers the instance id, with 4000-character
      // values, so a torn write would spoil a large read.
      const std::string key = w % 2 ? "drobel_service_key" : "drobel_instance_id";
      for (int i = 0; i < 50; ++i) ASSERT_FALSE(settings.save({{key, std::string(4000, char('a' + w))}}));
    });
  }
  for (auto& t : writers) t.join();
  // A save and a removal that overlap both take effect.
  std::thread a([&] { settings.save({{"selected_drobel_model", "chosen"}}); });
  std::thread b([&] { settings.remove({"drobel_service_key"}); });
  a.join();
  b.join();
  stop = true;
  reader.join();
  EXPECT_EQ(bad_reads, 0);
  // read gives an optional; after these saves the file exists, so it holds settings.
  auto last = settings.read().value();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->selected_drobel_model, "chosen");
  // The overlapping remove took effect, so service_key is empty even though a save ran at the same
  // time.
  EXPECT_FALSE(last->service_key);
}

}  // namespace
}  // namespace zorvek::storage
