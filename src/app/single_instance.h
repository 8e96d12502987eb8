#pragma once
// One running copy per user and set of data folders. The first start holds a lock file beside a
// socket in the user's runtime directory; a later start finds the lock taken and asks the running
// copy, through the socket, to show its dashboard, then ends. The kernel lets go of the lock when
// its holder ends in any way (a kill -9 included), so a lock file left behind never blocks a start.
// POSIX only, no GTK: the caller says what showing the dashboard means.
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
  std::filesystem::path lock;
  std::filesystem::path socket;
};

// The lock and socket of the copy that keeps its state in `state_dirs`, in a folder named
// `app_id` inside `runtime_dir`, which is made (owner-only) when missing. Different state folders
// give different names, so a copy run on other folders (a test's) is a copy of its own. Nullopt
// when the folder cannot be made or the socket's path would be too long for a socket address.
std::optional<Place> place_for(const std::filesystem::path& runtime_dir, const std::string& app_id,
                               const std::vector<std::filesystem::path>& state_dirs);

// Called for each request of a later start with the start's startup-notification id (may be
// empty); gives nothing when the dashboard was shown, else the error text for the later start.
using Activate = std::function<std::optional<std::string>(const std::string& startup_id)>;

// The copy that holds the lock.
class Primary {
 public:
  Primary(int lock_fd, int listen_fd);
  ~Primary();  // stops answering and lets the lock go
  Primary(const Primary&) = delete;
  Primary& operator=(const Primary&) = delete;

  // Answers the requests of later starts, one at a time, on a thread of its own. Requests made
  // before this call wait in the socket's queue.
  void serve(Activate activate);
  // Stops answering without waiting for a request being answered: a later start then waits for
  // the lock instead (this copy is ending).
  void stop();
  // False when the socket could not be made: later starts then find no one to ask.
  bool answering() const { return listen_fd_ >= 0; }

 private:
  void answer(int connection);

  int lock_fd_;
  int listen_fd_;
  Activate activate_;
  std::thread thread_;
};

struct Activated {};  // the running copy showed its dashboard
struct Failed {
  std::string error;  // it answered with an error, or not in time
};
struct Unguarded {
  std::string error;  // the lock file cannot be used at all: why
};
using Claim = std::variant<std::unique_ptr<Primary>, Activated, Failed, Unguarded>;

// Takes the lock, or asks the copy that holds it to show its dashboard. A copy that holds the lock
// but does not answer (it is starting or ending) is waited for up to `patience`: when it ends,
// this start takes the lock.
Claim claim_or_activate(const Place& place, const std::string& startup_id, std::chrono::milliseconds patience);

}  // namespace zorvek::instance
