#pragma once
// The settings file secure_storage.json: the hosted-service key, its instance id and the chosen
// hosted model, in the user's data directory (owner-only). Every read and write goes through
// one lock, and a write replaces the file atomically, so no reader ever sees half a file.
#include "lib/json_read.h"
#include "storage/storage_items.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zorvek::storage {

using Json = nlohmann::ordered_json;

inline constexpr const char* kSettingsFileName = "secure_storage.json";

struct SecureStorage {
  std::optional<std::string> service_key;
  std::optional<std::string> instance_id;
  std::optional<std::string> selected_drobel_model;
};

// The file's record as written: the three keys in order, null when unset.
Json to_json(const SecureStorage& s);
// Reads the file's text; the reader's description of the fault when it is not a record.
json_read::Result<SecureStorage> parse_settings(const std::string& text);

// $XDG_DATA_HOME/<app id>, or ~/.local/share/<app id>; empty when no home can be found.
std::filesystem::path default_data_directory();

class SettingsFile {
 public:
  explicit SettingsFile(std::filesystem::path data_directory) : directory_(std::move(data_directory)) {}

  // Creates the directory (0700) when missing and names the file in it, or fails with the text
  // the commands answer.
  json_read::Result<std::filesystem::path> path() const;

  // The stored record; nothing when there is no file.
  json_read::Result<std::optional<SecureStorage>> read() const;

  // The three commands of the pages; each answers null or fails with its text.
  json_read::Result<Json> get() const;
  std::optional<std::string> save(const std::vector<StorageItem>& items) const;
  std::optional<std::string> remove(const std::vector<std::string>& keys) const;

 private:
  std::filesystem::path directory_;
};

}  // namespace zorvek::storage
