#include "app/single_instance.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <future>
#include <mutex>
#include <thread>

namespace zorvek::instance {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "zorvek-instance-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A copy's data folders in `dir`, its socket in `run` there (or nowhere).
Place place_in(const TempDir& dir, const std::string& run = "run") {
  const std::vector<fs::path> data = {dir.path() / "config", dir.path() / "data"};
  return Place{data, run.empty() ? std::nullopt : socket_for(dir.path() / run, "com.example.app", data)};
}

std::unique_ptr<Primary> primary_of(Claim claim) {
  auto* p = std::get_if<std::unique_ptr<Primary>>(&claim);
  return p ? std::move(*p) : nullptr;
}

// Answers every request, counting them.
void serve_counting(Primary& primary, std::atomic<int>& shown) {
  primary.serve([&shown](const std::string&) -> std::optional<std::string> {
    ++shown;
    return std::nullopt;
  });
}

// A connection to `socket` that says nothing.
int connect_to(const fs::path& socket) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, socket.c_str());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST(SingleInstance, TheSocketIsPrivateAndNamedForTheDataFolders) {
  TempDir dir;
  const fs::path run = dir.path() / "run";
  const auto a = socket_for(run, "com.example.app", {"/home/u/.config/x", "/home/u/.local/share/x"});
  ASSERT_TRUE(a);
  EXPECT_EQ(a->parent_path(), run / "com.example.app");
  EXPECT_EQ(fs::status(run / "com.example.app").permissions() & fs::perms::all, fs::perms::owner_all);
  // The same folders written another way are the same copy; other folders are another copy.
  EXPECT_EQ(socket_for(run, "com.example.app", {"/home/u/.config/x/", "/home/u//.local/share/x"}), a);
  EXPECT_NE(socket_for(run, "com.example.app", {"/home/u/.config/x", "/tmp/test/share/x"}), a);

  EXPECT_FALSE(socket_for("", "com.example.app", {"/a"}));
  EXPECT_FALSE(socket_for("relative/run", "com.example.app", {"/a"}));
  // A link where the private folder should be is not followed.
  fs::create_directories(dir.path() / "elsewhere");
  fs::create_directories(dir.path() / "linked");
  fs::create_symlink(dir.path() / "elsewhere", dir.path() / "linked" / "com.example.app");
  EXPECT_FALSE(socket_for(dir.path() / "linked", "com.example.app", {"/a"}));
  // A socket address holds about a hundred bytes.
  EXPECT_FALSE(socket_for(dir.path() / std::string(120, 'r'), "com.example.app", {"/a"}));
}

TEST(SingleInstance, ALaterStartHasTheRunningCopyShowItsDashboard) {
  TempDir dir;
  const Place place = place_in(dir);
  auto primary = primary_of(claim_or_activate(place, "", 5s));
  ASSERT_TRUE(primary);
  ASSERT_TRUE(primary->answering());
  std::mutex mutex;
  std::vector<std::string> ids;
  primary->serve([&](const std::string& id) -> std::optional<std::string> {
    std::lock_guard lock(mutex);
    ids.push_back(id);
    return std::nullopt;
  });

  // A stray or malformed connection is dropped and the copy goes on answering.
  {
    const int fd = connect_to(*place.socket);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::send(fd, "hello\n", 6, MSG_NOSIGNAL), 6);
    char c;
    EXPECT_EQ(::recv(fd, &c, 1, 0), 0) << "no answer to a request that is not one";
    ::close(fd);
  }

  // The launcher's start-up id travels with the request; one that could smuggle a second line or
  // field is dropped.
  EXPECT_TRUE(std::holds_alternative<Activated>(claim_or_activate(place, "launcher-42_TIME1234", 5s)));
  EXPECT_TRUE(std::holds_alternative<Activated>(claim_or_activate(place, "bad id\nactivate", 5s)));
  EXPECT_TRUE(std::holds_alternative<Activated>(claim_or_activate(place, "", 5s)));
  std::lock_guard lock(mutex);
  EXPECT_EQ(ids, (std::vector<std::string>{"launcher-42_TIME1234", "", ""}));
}

// The data is guarded where it is: a later start's environment (another runtime folder, or none
// that can be used) or other folders beside the same data never let a second copy run on it.
TEST(SingleInstance, ALaterStartOnTheSameDataReachesTheRunningCopyWhereverItsOwnSocketWouldBe) {
  TempDir dir;
  auto primary = primary_of(claim_or_activate(place_in(dir, "run"), "", 5s));
  ASSERT_TRUE(primary);
  ASSERT_TRUE(primary->answering());
  std::atomic<int> shown{0};
  serve_counting(*primary, shown);

  std::ofstream(dir.path() / "not-a-folder") << "x";
  const std::vector<Place> later = {
      place_in(dir, "other-run"),
      place_in(dir, ""),  // no usable runtime folder
      Place{{dir.path() / "config", dir.path() / "data"},
            socket_for(dir.path() / "not-a-folder", "com.example.app", {dir.path() / "config"})},
      // Only the web data is shared, or only the database.
      Place{{dir.path() / "config-2", dir.path() / "data"}, std::nullopt},
      Place{{dir.path() / "config", dir.path() / "data-2"}, std::nullopt},
  };
  for (std::size_t i = 0; i < later.size(); ++i) {
    const Claim claim = claim_or_activate(later[i], "", 5s);
    EXPECT_TRUE(std::holds_alternative<Activated>(claim)) << "start " << i;
  }
  EXPECT_EQ(shown.load(), static_cast<int>(later.size()));
  EXPECT_TRUE(primary_of(claim_or_activate(Place{{dir.path() / "config-3", dir.path() / "data-3"}, std::nullopt}, "",
                                           5s)))
      << "other data is another copy's";
}

TEST(SingleInstance, ARunningCopyThatCannotBeReachedIsNotJoinedAndTheStartSaysSoAtOnce) {
  TempDir dir;
  auto primary = primary_of(claim_or_activate(place_in(dir, ""), "", 5s));
  ASSERT_TRUE(primary);
  EXPECT_FALSE(primary->answering());
  const Claim claim = claim_or_activate(place_in(dir, "run"), "", 60s);
  ASSERT_TRUE(std::holds_alternative<Failed>(claim));
  EXPECT_EQ(std::get<Failed>(claim).error, "Zorvek is already running (process " + std::to_string(::getpid()) +
                                               ") but cannot be reached to show its dashboard");
}

TEST(SingleInstance, DataThatCannotBeLockedIsNotRunOn) {
  TempDir dir;
  std::ofstream(dir.path() / "config") << "a file where the folder should be";
  const Claim claim = claim_or_activate(place_in(dir), "", 5s);
  ASSERT_TRUE(std::holds_alternative<Failed>(claim));
  EXPECT_EQ(std::get<Failed>(claim).error, "Zorvek cannot lock its data: cannot make " +
                                               (dir.path() / "config").string() + ": " +
                                               (dir.path() / "config").string() + " is not a folder");
  EXPECT_TRUE(std::get<Failed>(claim).data_unusable);
}

std::string contents(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Only the program's own lock file is ever written: one it made, or a plain file of this user with
// no other name that holds nothing or a record. Anything else at that name (a link to another of
// the user's files above all) is left as it is, and the start says why it cannot run.
TEST(SingleInstance, ALockFileThatIsNotTheProgramsOwnIsNeverWritten) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& lock, const fs::path& victim)> make;
    const char* why;  // nullptr: the start runs
  };
  const Case cases[] = {
      {"a hard link to another file", [](auto& lock, auto& victim) { fs::create_hard_link(victim, lock); },
       "is not its lock file (it has other names: hard links)"},
      {"a symbolic link to another file", [](auto& lock, auto& victim) { fs::create_symlink(victim, lock); },
       "is not its lock file (it is a symbolic link)"},
      {"a symbolic link to nothing",
       [](auto& lock, auto& victim) { fs::create_symlink(victim.parent_path() / "missing", lock); },
       "is not its lock file (it is a symbolic link)"},
      {"a pipe", [](auto& lock, auto&) { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); },
       "is not its lock file (it is not a plain file)"},
      {"a file of notes", [](auto& lock, auto&) { std::ofstream(lock) << "my notes\n"; },
       "is not its lock file (it holds something other than a lock record)"},
      {"half a record", [](auto& lock, auto&) { std::ofstream(lock) << "12345\n"; },
       "is not its lock file (it holds something other than a lock record)"},
      {"another user's file",
       [](auto& lock, auto&) {
         std::ofstream(lock).close();
         if (::geteuid() == 0) {
           ASSERT_EQ(::chown(lock.c_str(), 65534, 65534), 0);
         }
       },
       ::geteuid() == 0 ? "is not its lock file (it belongs to another user)" : nullptr},
      {"an empty file", [](auto& lock, auto&) { std::ofstream(lock).close(); }, nullptr},
      {"a killed copy's record", [](auto& lock, auto&) { std::ofstream(lock) << "999999999\n/run/gone.socket\n"; },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const Place place = place_in(dir);
    const fs::path victim = dir.path() / "notes.txt";
    std::ofstream(victim) << "keep me";
    fs::create_directories(place.data_dirs[0]);
    const fs::path lock = lock_file(place.data_dirs[0]);
    c.make(lock, victim);
    const auto before = fs::symlink_status(lock).type();
    const std::string held = fs::is_regular_file(fs::symlink_status(lock)) ? contents(lock) : "";

    Claim claim = claim_or_activate(place, "", 5s);
    EXPECT_EQ(contents(victim), "keep me");
    if (!c.why) {
      EXPECT_TRUE(std::holds_alternative<std::unique_ptr<Primary>>(claim));
      EXPECT_EQ(contents(lock), std::to_string(::getpid()) + "\n" + place.socket->string() + "\n");
      continue;
    }
    if (!std::holds_alternative<Failed>(claim)) {
      ADD_FAILURE() << "the start ran on it";
      continue;
    }
    EXPECT_EQ(std::get<Failed>(claim).error, "Zorvek cannot lock its data: " + lock.string() + " " + c.why);
    EXPECT_TRUE(std::get<Failed>(claim).data_unusable);
    EXPECT_EQ(fs::symlink_status(lock).type(), before);
    if (fs::is_regular_file(fs::symlink_status(lock))) {
      EXPECT_EQ(contents(lock), held);
    }
    EXPECT_FALSE(fs::exists(victim.parent_path() / "missing"));
  }
}

// Connections that say nothing, more of them than are kept open at once, never hold up a start.
TEST(SingleInstance, IdleConnectionsDoNotHoldUpALaterStart) {
  TempDir dir;
  const Place place = place_in(dir);
  auto primary = primary_of(claim_or_activate(place, "", 5s));
  ASSERT_TRUE(primary);
  std::atomic<int> shown{0};
  serve_counting(*primary, shown);
  std::vector<int> idle;
  for (int i = 0; i < 100; ++i) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, place.socket->c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
      idle.push_back(fd);
    else
      ::close(fd);
  }
  EXPECT_GE(idle.size(), 16u);
  EXPECT_TRUE(std::holds_alternative<Activated>(claim_or_activate(place, "", 5s)));
  EXPECT_EQ(shown.load(), 1);
  for (int fd : idle) ::close(fd);
}

TEST(SingleInstance, TheRunningCopysErrorReachesTheLaterStart) {
  TempDir dir;
  const Place place = place_in(dir);
  auto primary = primary_of(claim_or_activate(place, "", 5s));
  ASSERT_TRUE(primary);
  primary->serve([](const std::string&) -> std::optional<std::string> {
    return "Failed to show dashboard window: gone\nsecond line";
  });
  const Claim claim = claim_or_activate(place, "", 5s);
  ASSERT_TRUE(std::holds_alternative<Failed>(claim));
  EXPECT_EQ(
      std::get<Failed>(claim).error,
      "Zorvek is already running; showing its dashboard failed: Failed to show dashboard window: gone second line");
}

// Stands in for the running copy on its socket: each connection gets `answer` once its request
// came, then is closed or (for an answer that never ends) kept open; connections are counted.
class FakeCopy {
 public:
  FakeCopy(const fs::path& socket, std::string answer, bool close_after)
      : answer_(std::move(answer)), close_after_(close_after) {
    ::unlink(socket.c_str());
    listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket.c_str());
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listen_fd_, 64) != 0)
      ADD_FAILURE() << "cannot listen on " << socket << ": " << std::strerror(errno);
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeCopy() {
    stopping_ = true;
    thread_.join();
    for (int fd : kept_) ::close(fd);
    ::close(listen_fd_);
  }
  int connections() const { return connections_.load(); }

 private:
  void serve() {
    while (!stopping_) {
      pollfd p{listen_fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int fd = ::accept(listen_fd_, nullptr, nullptr);
      if (fd < 0) continue;
      ++connections_;
      for (char c = 0; c != '\n' && ::recv(fd, &c, 1, 0) == 1;) {
      }
      (void)!::send(fd, answer_.data(), answer_.size(), MSG_NOSIGNAL);
      if (close_after_)
        ::close(fd);
      else
        kept_.push_back(fd);
    }
  }

  std::string answer_;
  bool close_after_;
  int listen_fd_ = -1;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::vector<int> kept_;
  std::thread thread_;  // last: starts once the rest exists
};

// A running copy that answers, however badly, is there: the later start connects once, reads no
// more than a line of 1024 bytes, and ends at once saying what came, instead of asking again and
// again until its patience is out.
TEST(SingleInstance, AnAnswerThatIsNoAnswerEndsTheStartAfterOneConnection) {
  const std::string failed = "Zorvek is already running; showing its dashboard failed: ";
  const std::string too_long = failed + "its answer was longer than 1024 bytes";
  const std::string cut = failed + "its answer ended before its line did";
  struct Case {
    std::string answer;
    bool close_after;
    std::string error;
  };
  const Case cases[] = {
      {std::string(1025, 'x') + "\n", true, too_long},
      {"ok" + std::string(2000, ' ') + "\n", true, too_long},
      {"error " + std::string(3000, 'e') + "\n", true, too_long},
      {std::string(1 << 20, 'x'), false, too_long},
      {"ok", true, cut},
      {"error the dashboard", true, cut},
      {"hello\n", true, failed + "unexpected answer: hello"},
      {std::string(1024, 'x') + "\n", true, failed + "unexpected answer: " + std::string(1024, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.substr(0, 40) + " (" + std::to_string(c.answer.size()) + " bytes)");
    TempDir dir;
    const Place place = place_in(dir);
    auto primary = primary_of(claim_or_activate(place, "", 5s));
    ASSERT_TRUE(primary);
    FakeCopy copy(*place.socket, c.answer, c.close_after);
    const auto start = std::chrono::steady_clock::now();
    const Claim claim = claim_or_activate(place, "", 20s);
    ASSERT_TRUE(std::holds_alternative<Failed>(claim));
    EXPECT_EQ(std::get<Failed>(claim).error, c.error);
    EXPECT_FALSE(std::get<Failed>(claim).data_unusable);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "it ended at once";
    EXPECT_EQ(copy.connections(), 1);
  }
}

TEST(SingleInstance, ACopyThatNoLongerAnswersIsWaitedForAndThenReplaced) {
  TempDir dir;
  const Place place = place_in(dir);
  auto primary = primary_of(claim_or_activate(place, "", 5s));
  ASSERT_TRUE(primary);
  primary->serve([](const std::string&) -> std::optional<std::string> { return std::nullopt; });
  primary->stop();  // ending: it still holds the lock

  const auto start = std::chrono::steady_clock::now();
  const Claim claim = claim_or_activate(place, "", 300ms);
  ASSERT_TRUE(std::holds_alternative<Failed>(claim));
  EXPECT_EQ(std::get<Failed>(claim).error, "Zorvek is already running but does not answer");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms) << "it waited for the copy to end";

  // Once the copy has ended, a start waiting for it runs itself.
  auto later = std::async(std::launch::async, [&] { return claim_or_activate(place, "", 20s); });
  primary.reset();
  EXPECT_TRUE(primary_of(later.get()));
}

TEST(SingleInstance, ALockLeftByAKilledCopyDoesNotBlockAStart) {
  TempDir dir;
  const Place place = place_in(dir);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto held = primary_of(claim_or_activate(place, "", 5s));
    const char c = held ? '1' : '0';
    (void)!::write(ready[1], &c, 1);
    for (;;) ::pause();
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, '1') << "the first copy took the lock";
  ::close(ready[0]);
  ::close(ready[1]);
  // The lock is held: a start asks the copy, which never answers (it is not serving).
  EXPECT_TRUE(std::holds_alternative<Failed>(claim_or_activate(place, "", 100ms)));

  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_TRUE(fs::exists(lock_file(place.data_dirs[0])));
  ASSERT_TRUE(fs::is_socket(*place.socket)) << "the killed copy left its socket behind";

  auto primary = primary_of(claim_or_activate(place, "", 5s));
  ASSERT_TRUE(primary) << "the stale lock did not block";
  std::atomic<int> shown{0};
  serve_counting(*primary, shown);
  EXPECT_TRUE(std::holds_alternative<Activated>(claim_or_activate(place, "", 5s)));
  EXPECT_EQ(shown.load(), 1);
}

}  // namespace
}  // namespace zorvek::instance
