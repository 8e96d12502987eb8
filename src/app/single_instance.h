#pragma once
// One running copy per set of data folders. The copy that runs holds a lock file in each of its
// data folders (beside the database and the web storage) for its whole life, so the data is
// guarded whatever a start's environment says about runtime folders. The lock files also say how
// to reach their holder: its process id and the socket on which it answers, in a private folder of
// the user's runtime directory. A later start that finds the data locked asks the running copy,
// through that socket, to show its dashboard, then ends; it never runs beside it. The kernel lets
// go of the locks when their holder ends in any way (a kill -9 included), so a lock file left
// behind never blocks a start. POSIX only, no GTK: the caller says what showing the dashboard means.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace zorvek::instance {

struct Place {
  // Each holds a lock file, and is made (owner-only) when missing.
  std::vector<std::filesystem::path> data_dirs;
  // Where this start answers later ones if it runs; nullopt when no folder for it is usable (the
  // data is guarded all the same, but later starts cannot have the dashboard shown).
  std::optional<std::filesystem::path> socket;
};

// The socket of the copy that keeps its data in `data_dirs`, in a folder named `app_id` inside
// `runtime_dir`, which is made (owner-only) when missing. Different data folders give different
// names, so a copy run on other folders (a test's) is a copy of its own. Nullopt when the folder
// cannot be made or the socket's path would be too long for a socket address.
std::optional<std::filesystem::path> socket_for(const std::filesystem::path& runtime_dir, const std::string& app_id,
                                                const std::vector<std::filesystem::path>& data_dirs);

// The lock file in a data folder.
std::filesystem::path lock_file(const std::filesystem::path& data_dir);

// Called for each request of a later start with the start's startup-notification id (may be
// empty); gives nothing when the dashboard was shown, else the error text for the later start.
using Activate = std::function<std::optional<std::string>(const std::string& startup_id)>;

// The copy that holds the locks.
class Primary {
 public:
  Primary(std::vector<int> lock_fds, int listen_fd);
  ~Primary();  // stops answering and lets the locks go
  Primary(const Primary&) = delete;
  Primary& operator=(const Primary&) = delete;

  // Answers the requests of later starts on a thread of its own, each connection with a moment to
  // make its request, side by side: connections that say nothing never hold up another start.
  // Requests made before this call wait in the socket's queue.
  void serve(Activate activate);
  // Stops answering without waiting for a request being answered: a later start then waits for
  // the locks instead (this copy is ending).
  void stop();
  // False when the socket could not be made: later starts then find no one to ask.
  bool answering() const { return listen_fd_ >= 0; }

 private:
  void serve_connections();
  void answer(int connection, const std::string& request);

  std::vector<int> lock_fds_;
  int listen_fd_;
  Activate activate_;
  std::thread thread_;
};

struct Activated {};  // the running copy showed its dashboard
struct Failed {
  // This start must not run: the running copy answered with an error, did not answer in time or
  // cannot be reached, or the data cannot be locked at all.
  std::string error;
  // The data cannot be locked at all (its folder cannot be made or written, or its lock file is
  // not the program's own): no copy can run on it until the user mends that.
  bool data_unusable = false;
};
using Claim = std::variant<std::unique_ptr<Primary>, Activated, Failed>;

// Takes the locks, or asks the copy that holds them to show its dashboard. A copy that holds them
// but does not answer (it is starting or ending) is waited for up to `patience`: when it ends,
// this start takes the locks.
Claim claim_or_activate(const Place& place, const std::string& startup_id, std::chrono::milliseconds patience);

}  // namespace zorvek::instance
