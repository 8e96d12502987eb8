#include "db/sql_plugin.h"

#include "lib/dispatcher.h"
#include "lib/json_read.h"
#include "db/database_path.h"
#include "db/migrator.h"
#include "db/statement_runner.h"

#include <algorithm>

namespace zorvek::sql {
namespace {

std::string full_name(std::string_view command) { return "plugin:sql|" + std::string(command); }

// The text argument `key`, or the argument-error text the dispatcher would give.
json_read::Result<std::string> text_arg(const Json& args, const char* key, std::string_view command) {
  const std::string name = full_name(command);
  if (!args.is_object() || !args.contains(key) || args.at(key).is_null()) {
    return json_read::Result<std::string>::fail(invalid_args_text(key, name,
                                                                  "command " + name + " missing required key " + key));
  }
  auto text = json_read::string(args.at(key));
  if (!text.ok()) return json_read::Result<std::string>::fail(invalid_args_text(key, name, text.error()));
  return text;
}

std::string not_loaded(const std::string& db) { return "Database " + db + " is not loaded"; }

std::string locked_text() {
  return "The database is locked: another window (or another program) is in the middle of writing to it. "
         "Try again when it has finished.";
}

// How often a write waiting for a lock looks again when no connection of ours lets go of it.
constexpr std::chrono::milliseconds kLockPoll{50};

}  // namespace

SqlPlugin::SqlPlugin(std::filesystem::path config_dir, std::span<const Migration> migrations, SqlTiming timing)
    : dir_(std::move(config_dir)), file_(dir_ / kDatabaseFile), migrations_(migrations), timing_(timing) {}

SqlPlugin::~SqlPlugin() = default;

std::optional<std::string> SqlPlugin::open_and_migrate(const KeepDamagedAside& keep_aside) {
  auto error = open_once();
  if (!error || !keep_aside || file_.empty()) return error;
  const auto damage = damage_in(file_);
  if (!damage || !room_for_new_database(file_.parent_path())) return error;
  const DamagedDatabase damaged{file_, kept_name(file_, std::chrono::system_clock::now()), *damage, *error};
  if (!keep_aside(damaged)) return error;
  if (auto failed = sql::keep_aside(damaged.file, damaged.kept))
    return "the damaged database could not be kept aside: " + *failed;
  return open_once();
}

std::optional<std::string> SqlPlugin::open_once() {
  if (auto err = ensure_private_directory(dir_)) return err;
  // SQLite refuses a link anywhere in the path it opens; a configuration directory reached
  // through one (dotfiles kept elsewhere) is the user's choice, so the directory is resolved
  // first and only the file itself must not be a link.
  std::error_code ec;
  const std::filesystem::path real_dir = std::filesystem::canonical(dir_, ec);
  if (ec) return "unable to open directory " + dir_.string() + ": " + ec.message();
  file_ = real_dir / kDatabaseFile;
  if (auto err = ensure_private_file(file_)) return err;
  auto opened = open_connection(file_, Purpose::Startup);
  if (auto* err = std::get_if<std::string>(&opened)) return *err;
  DbHandle db = std::move(std::get<DbHandle>(opened));
  if (auto err = apply_migrations(db.get(), migrations_)) return err;

  std::lock_guard lock(mutex_);
  ready_ = true;
  return std::nullopt;
}

Reply SqlPlugin::handle(std::string_view command, const Json& args, const std::string& window_label) {
  if (command == "load") return load(command, args, window_label);
  if (command == "execute" || command == "select") return run(command, args, window_label);
  if (command == "close") return close(args, window_label);
  return Reply::failure(not_found_text(full_name(command)));
}

Reply SqlPlugin::load(std::string_view command, const Json& args, const std::string& window_label) {
  auto db = text_arg(args, "db", command);
  if (!db.ok()) return Reply::failure(db.error());
  const std::string& url = db.value();
  if (url != kDatabaseUrl) {
    return Reply::failure("Database " + url + " cannot be loaded: only " + std::string(kDatabaseUrl) + " is available");
  }
  {
    std::lock_guard lock(mutex_);
    if (!ready_) return Reply::failure("Database " + url + " is not open: start-up has not migrated it");
    if (connections_.count(window_label)) return Reply::success(url);
  }
  // Opened outside the lock: other windows keep working meanwhile.
  auto opened = open_connection(file_);
  if (auto* err = std::get_if<std::string>(&opened)) return Reply::failure(*err);
  auto conn = std::make_shared<WindowConnection>();
  conn->db = std::move(std::get<DbHandle>(opened));
  std::lock_guard lock(mutex_);
  connections_.try_emplace(window_label, std::move(conn));  // a concurrent load of the same window wins
  return Reply::success(url);
}

std::shared_ptr<SqlPlugin::WindowConnection> SqlPlugin::connection_of(const std::string& window_label) {
  std::lock_guard lock(mutex_);
  auto it = connections_.find(window_label);
  return it == connections_.end() ? nullptr : it->second;
}

Reply SqlPlugin::run(std::string_view command, const Json& args, const std::string& window_label) {
  auto db = text_arg(args, "db", command);
  if (!db.ok()) return Reply::failure(db.error());
  auto query = text_arg(args, "query", command);
  if (!query.ok()) return Reply::failure(query.error());
  const Json values = args.contains("values") ? args.at("values") : Json(nullptr);
  if (!values.is_null() && !values.is_array()) {
    const std::string name = full_name(command);
    return Reply::failure(invalid_args_text("values", name, json_read::invalid_type(values, "a sequence")));
  }

  const std::string& url = db.value();
  std::shared_ptr<WindowConnection> conn = url == kDatabaseUrl ? connection_of(window_label) : nullptr;
  if (!conn) return Reply::failure(not_loaded(url));

  for (;;) {
    std::uint64_t releases;
    {
      std::lock_guard lock(release_mutex_);
      releases = releases_;
    }
    LockWait wait;
    {
      std::lock_guard lock(conn->mutex);
      if (!conn->db) return Reply::failure(not_loaded(url));  // closed while this call waited
      sqlite3* handle = conn->db.get();
      const bool held = sqlite3_txn_state(handle, nullptr) == SQLITE_TXN_WRITE;
      StatementClock clock(timing_.statement_limit);
      RunOutcome outcome = command == "execute" ? execute_statement(handle, query.value(), values)
                                                : select_rows(handle, query.value(), values);
      if (outcome.reply) {
        if (outcome.writes && outcome.reply->ok()) conn->lock_wait.reset();
        if ((held || outcome.writes) && sqlite3_txn_state(handle, nullptr) != SQLITE_TXN_WRITE) lock_released();
        return std::move(*outcome.reply);
      }
      // Locked. The first write to find this holder waits for it; once the wait ran out, every
      // later one fails at once until the holder lets go.
      const auto now = std::chrono::steady_clock::now();
      if (!conn->lock_wait || conn->lock_wait->releases != releases) {
        conn->lock_wait = LockWait{releases, now + timing_.lock_wait};
      }
      if (now >= conn->lock_wait->deadline) return Reply::failure(locked_text());
      wait = *conn->lock_wait;
    }
    // Outside the connection: the window's reads run meanwhile. Woken when one of our
    // connections lets go of the lock; a holder outside this process is polled for.
    std::unique_lock lock(release_mutex_);
    released_.wait_until(lock, std::min(wait.deadline, std::chrono::steady_clock::now() + kLockPoll),
                         [&] { return releases_ != releases; });
  }
}

void SqlPlugin::lock_released() {
  {
    std::lock_guard lock(release_mutex_);
    ++releases_;
  }
  released_.notify_all();
}

Reply SqlPlugin::close(const Json& args, const std::string& window_label) {
  if (args.is_object() && args.contains("db") && !args.at("db").is_null()) {
    auto db = text_arg(args, "db", "close");
    if (!db.ok()) return Reply::failure(db.error());
    if (db.value() != kDatabaseUrl) return Reply::failure(not_loaded(db.value()));
  }
  std::shared_ptr<WindowConnection> conn;
  {
    std::lock_guard lock(mutex_);
    auto it = connections_.find(window_label);
    if (it == connections_.end()) return Reply::success(false);
    conn = std::move(it->second);
    connections_.erase(it);
  }
  {
    std::lock_guard lock(conn->mutex);  // waits for a statement in flight
    conn->db.reset();
  }
  lock_released();  // a transaction it left open is rolled back
  return Reply::success(true);
}

void SqlPlugin::window_closed(const std::string& window_label) { close(Json::object(), window_label); }

}  // namespace zorvek::sql
