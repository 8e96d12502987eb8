#pragma once
// The SQL commands of the web UI ("plugin:sql|load", "|execute", "|select", "|close") over the
// application database, and the start-up step that opens and migrates it.
//
// Each window gets a connection of its own, opened by its "load": a window can then run
// BEGIN … COMMIT as separate calls without another window's statements landing inside its
// transaction. The database is in WAL mode, so readers never wait for a writer. A write that
// finds another window's transaction holding the lock waits for it once, up to the lock wait,
// without holding the window's connection (its reads go on meanwhile); every write of the
// window that finds that same transaction still open after the wait fails at once.
//
// Commands and their arguments (the page's JSON object):
//   load    {"db": "sqlite:zorvek.db"}                        → "sqlite:zorvek.db"
//   execute {"db": …, "query": "…", "values": [ … ]}           → {"rowsAffected", "lastInsertId"}
//   select  {"db": …, "query": "…", "values": [ … ]}           → [ {column: value, …}, … ]
//   close   {"db": …} (db optional)                            → true when a connection was closed
// "values" may be left out when the statement has no parameters. One statement per call.
// Only the application database can be loaded: the connection string never names a path.
// The SQL text is the page's, and untrusted: connection.h says what it cannot reach; one
// statement runs at most SqlTiming::statement_limit, and one select answers at most
// kMaxReplyBytes of JSON text (statement_runner.h).
#include "lib/migrations.h"
#include "lib/reply.h"
#include "db/connection.h"
#include "db/damaged_database.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zorvek::sql {

struct SqlTiming {
  // How long a write waits for another window's transaction.
  std::chrono::milliseconds lock_wait{5000};
  // How long one statement may run before it is stopped.
  std::chrono::milliseconds statement_limit = kStatementTimeLimit;
};

class SqlPlugin {
 public:
  // config_dir: where zorvek.db lives (config_directory() in the program).
  explicit SqlPlugin(std::filesystem::path config_dir, std::span<const Migration> migrations = app_migrations(),
                     SqlTiming timing = {});
  ~SqlPlugin();
  SqlPlugin(const SqlPlugin&) = delete;
  SqlPlugin& operator=(const SqlPlugin&) = delete;

  // Creates the directory and the file when missing, switches the file to WAL and applies the
  // migrations. Called once before any window exists; an error text must stop start-up.
  // When that fails on a damaged file and `keep_aside` says so, the file is kept aside under a
  // dated name (damaged_database.h) and a new database is made in its place.
  using KeepDamagedAside = std::function<bool(const DamagedDatabase&)>;
  std::optional<std::string> open_and_migrate(const KeepDamagedAside& keep_aside = nullptr);

  // Serves one command ("load", "execute", "select" or "close") for the window `window_label`.
  // Safe to call from several threads at once; calls of one window run one at a time.
  Reply handle(std::string_view command, const Json& args, const std::string& window_label);

  // Closes the window's connection (rolling back a transaction it left open). For the shell to
  // call when the window is destroyed.
  void window_closed(const std::string& window_label);

  // The database file (its directory resolved once open_and_migrate has run).
  const std::filesystem::path& database_file() const { return file_; }

 private:
  // A wait of one window's writes for a lock another connection holds.
  struct LockWait {
    std::uint64_t releases;  // releases_ when the wait began: the same holder while unchanged
    std::chrono::steady_clock::time_point deadline;
  };

  struct WindowConnection {
    std::mutex mutex;  // one statement at a time, with its change counts read under it
    DbHandle db;
    std::optional<LockWait> lock_wait;  // guarded by mutex
  };

  std::optional<std::string> open_once();
  Reply load(std::string_view command, const Json& args, const std::string& window_label);
  Reply run(std::string_view command, const Json& args, const std::string& window_label);
  Reply close(const Json& args, const std::string& window_label);
  std::shared_ptr<WindowConnection> connection_of(const std::string& window_label);
  // Counts a connection giving up the write lock and wakes the writes waiting for it.
  void lock_released();

  std::filesystem::path dir_;
  std::filesystem::path file_;
  std::span<const Migration> migrations_;
  SqlTiming timing_;

  std::mutex release_mutex_;
  std::condition_variable released_;
  std::uint64_t releases_ = 0;  // guarded by release_mutex_

  std::mutex mutex_;  // guards ready_ and connections_
  bool ready_ = false;
  std::map<std::string, std::shared_ptr<WindowConnection>> connections_;
};

}  // namespace zorvek::sql
