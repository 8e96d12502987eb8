/*
 * Keeps a three-field SecureStorage record as JSON in a file in the data directory. Each entry
 * point first calls path(), which creates the directory, and then takes the process-wide file_lock
 * around its whole read-change-write. read checks that the bytes are UTF-8 and parses them
 * strictly. save starts from the stored record, or from an empty one when the file is damaged,
 * applies the items, moves a damaged file aside and writes through a temporary file and a rename.
 * remove refuses a damaged file and writes the record back with the named fields set to null.
 */
#include "storage/settings_file.h"

#include "lib/app_identity.h"
#include "lib/log.h"
#include "lib/strict_json.h"
#include "lib/utf8.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvek::storage {

namespace {

template <class T>
using Result = json_read::Result<T>;

// One lock for every reader and writer of the file in this process: a save or removal reads,
// changes and writes the record without another one slipping in between.
std::mutex& file_lock() {
  // A function-local static is constructed once, on first use, with thread-safe initialisation.
  static std::mutex m;
  return m;
}

std::string errno_text(int err) { return std::strerror(err); }

// Walks up from dir to the first existing component, then creates the missing ones outermost
// first. With /h/u existing, /h/u/.local/share/app creates .local, share, then app.
std::optional<std::string> make_private_directories(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> missing;
  for (std::filesystem::path p = dir; !p.empty(); p = p.parent_path()) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return p.string() + " is not a directory";
      break;
    }
    // Errors other than ENOENT, such as EACCES, stop the walk and are reported.
    if (errno != ENOENT) return errno_text(errno);
    missing.push_back(p);
    // The parent of "/" is "/", so this guard ends the walk at the root; a relative path ends when
    // its parent is empty.
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return errno_text(errno);
  return std::nullopt;
}

// Nothing when there is no file (or its metadata cannot be read); its text, or the read error.
Result<std::optional<std::string>> read_text(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return std::optional<std::string>();
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return Result<std::optional<std::string>>::fail("Failed to read storage file: " + errno_text(errno));
  std::string text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  const bool failed = std::ferror(f);
  // errno is saved before fclose, which may overwrite it.
  const int err = errno;
  std::fclose(f);
  if (failed) return Result<std::optional<std::string>>::fail("Failed to read storage file: " + errno_text(err));
  return std::optional<std::string>(std::move(text));
}

// Why the file's bytes cannot be read as text; nothing when they can.
std::optional<std::string> not_text(const std::string& bytes) {
  const std::size_t at = utf8::first_invalid(bytes);
  // first_invalid returns the size when every byte is valid.
  if (at == bytes.size()) return std::nullopt;
  return "the file is not UTF-8 text (an invalid byte at offset " + std::to_string(at) + ")";
}

// Writes the whole text to a new file beside the old one and renames it over it.
std::optional<std::string> write_atomically(const std::filesystem::path& file, const std::string& text) {
  // The six X's are replaced by mkstemp; creating the file in the same directory keeps the rename
  // within one filesystem, where it is atomic.
  std::string temp = file.string() + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());  // owner-only
  if (fd < 0) return "Failed to write storage file: " + errno_text(errno);
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(temp.c_str());
    return "Failed to write storage file: " + errno_text(err);
  };
  // Loops until every byte is written, retries after EINTR and resumes after a partial write.
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  // The data reaches disk before the rename makes it the live file.
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return "Failed to write storage file: " + errno_text(err);
  }
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return "Failed to write storage file: " + errno_text(err);
  }
  // Syncing the directory persists the rename; a failure here is ignored because the file has
  // already been replaced.
  if (const int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return std::nullopt;
}

// Items and removals name fields with these keys, while the file stores the first two as
// service_key and instance_id; any other key gives null.
std::optional<std::string>* field_of(SecureStorage& s, const std::string& key) {
  if (key == "drobel_service_key") return &s.service_key;
  if (key == "drobel_instance_id") return &s.instance_id;
  if (key == "selected_drobel_model") return &s.selected_drobel_model;
  return nullptr;
}

// A file that cannot be read as a record is never overwritten: it stays beside the new one.
std::optional<std::string> keep_damaged(const std::filesystem::path& file) {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // Milliseconds since the epoch give each kept copy a separate name.
  const std::filesystem::path kept = file.parent_path() / ("secure_storage.damaged-" + std::to_string(ms) + ".json");
  if (::rename(file.c_str(), kept.c_str()) != 0) return "Failed to write storage file: " + errno_text(errno);
  std::fprintf(stderr, "The settings file could not be read; it was kept as %s and a new one was written\n",
               kept.c_str());
  log::warn("settings file damaged; kept as " + kept.string());
  return std::nullopt;
}

}  // namespace

Json to_json(const SecureStorage& s) {
  // An unset field is written as null, so all three keys always appear.
  auto value = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); };
  Json j = Json::object();
  j["service_key"] = value(s.service_key);
  j["instance_id"] = value(s.instance_id);
  j["selected_drobel_model"] = value(s.selected_drobel_model);
  return j;
}

Result<SecureStorage> parse_settings(const std::string& text) {
  try {
    // A ParseError from parsing, the object check or any field becomes a failed Result that
    // carries its message.
    const Json j = strict_json::parse(text);
    strict_json::object(j, "struct SecureStorage");
    SecureStorage s;
    s.service_key = strict_json::optional_text(j, "service_key");
    s.instance_id = strict_json::optional_text(j, "instance_id");
    s.selected_drobel_model = strict_json::optional_text(j, "selected_drobel_model");
    return s;
  } catch (const strict_json::ParseError& e) {
    return Result<SecureStorage>::fail(e.what());
  }
}

std::filesystem::path default_data_directory() {
  // XDG_DATA_HOME is used only when it is absolute; otherwise HOME is tried, then the password
  // database.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
    return std::filesystem::path(xdg) / kAppIdentifier;
  std::filesystem::path home;
  if (const char* h = std::getenv("HOME"); h && *h)
    home = h;
  else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir)
    home = pw->pw_dir;
  if (home.empty()) return {};
  return home / ".local" / "share" / kAppIdentifier;
}

Result<std::filesystem::path> SettingsFile::path() const {
  if (directory_.empty())
    return Result<std::filesystem::path>::fail(
        "Failed to get app data directory: neither XDG_DATA_HOME nor HOME is set");
  // The directory is created on every call, before and outside the file lock.
  if (auto error = make_private_directories(directory_))
    return Result<std::filesystem::path>::fail("Failed to create app data directory: " + *error);
  return directory_ / kSettingsFileName;
}

Result<std::optional<SecureStorage>> SettingsFile::read() const {
  using R = Result<std::optional<SecureStorage>>;
  auto file = path();
  if (!file.ok()) return R::fail(file.error());
  std::lock_guard lock(file_lock());
  auto text = read_text(file.value());
  if (!text.ok()) return R::fail(text.error());
  if (!text.value()) return std::optional<SecureStorage>();
  // The UTF-8 check runs before parsing so the error names the offset of the bad byte.
  if (auto why = not_text(*text.value())) return R::fail("Failed to read storage file: " + *why);
  auto record = parse_settings(*text.value());
  if (!record.ok()) return R::fail("Failed to parse storage file: " + record.error());
  return std::optional<SecureStorage>(std::move(record.value()));
}

Result<Json> SettingsFile::get() const {
  auto record = read();
  if (!record.ok()) return Result<Json>::fail(record.error());
  // A missing file answers a record of three nulls.
  return to_json(record.value().value_or(SecureStorage{}));
}

std::optional<std::string> SettingsFile::save(const std::vector<StorageItem>& items) const {
  auto file = path();
  if (!file.ok()) return file.error();
  std::lock_guard lock(file_lock());
  auto text = read_text(file.value());
  // A file that cannot be read fails the save; only text that fails to parse or to check counts as
  // damaged.
  if (!text.ok()) return text.error();
  SecureStorage record;
  bool damaged = false;
  if (text.value()) {
    auto parsed = parse_settings(*text.value());
    // A record is kept only when it both parses and is valid UTF-8.
    if (parsed.ok() && !not_text(*text.value()))
      record = std::move(parsed.value());
    else
      damaged = true;
  }
  for (const auto& item : items) {
    auto* field = field_of(record, item.key);
    // One unknown key stops the save before anything is written, even after earlier items have
    // changed the record in memory.
    if (!field) return "Invalid storage key: " + item.key;
    *field = item.value;
  }
  // The damaged file is moved aside only after every key has been accepted.
  if (damaged)
    if (auto error = keep_damaged(file.value())) return error;
  // dump(-1) writes compact JSON, and the replace handler substitutes U+FFFD for invalid UTF-8 in
  // strings instead of throwing.
  return write_atomically(file.value(), to_json(record).dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::optional<std::string> SettingsFile::remove(const std::vector<std::string>& keys) const {
  auto file = path();
  if (!file.ok()) return file.error();
  std::lock_guard lock(file_lock());
  auto text = read_text(file.value());
  if (!text.ok()) return text.error();
  // Removing from a file that does not exist succeeds and writes nothing.
  if (!text.value()) return std::nullopt;
  // Unlike save, remove fails on a damaged file and leaves it as it is.
  if (auto why = not_text(*text.value())) return "Failed to read storage file: " + *why;
  auto parsed = parse_settings(*text.value());
  if (!parsed.ok()) return "Failed to parse storage file: " + parsed.error();
  SecureStorage record = std::move(parsed.value());
  for (const auto& key : keys) {
    auto* field = field_of(record, key);
    if (!field) return "Invalid storage key: " + key;
    // A reset field is written back as null.
    field->reset();
  }
  return write_atomically(file.value(), to_json(record).dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace zorvek::storage
