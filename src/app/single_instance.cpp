#include "app/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace zorvek::instance {
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxLine = 1024;
// How long a connection has to make its request, and how many may be open at once: the oldest
// goes when another comes.
constexpr std::chrono::seconds kRequestTime{2};
constexpr std::size_t kMaxConnections = 64;
constexpr const char* kLockName = "zorvek.lock";

// A start's id as it came from the launcher: printable ASCII without blanks, or nothing.
std::string checked_startup_id(std::string_view id) {
  if (id.size() > 256) return {};
  for (char c : id)
    if (c < 0x21 || c > 0x7e) return {};
  return std::string(id);
}

std::string one_line(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

bool fill_address(const fs::path& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  const std::string s = path.string();
  if (s.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, s.c_str(), s.size() + 1);
  return true;
}

bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

enum class Reading { line, nothing, cut, too_long };

// Reads one line of at most kMaxLine bytes before `deadline` into `line` ("\n" not included),
// never taking more than that line and its end: `line`, or whether nothing came (end, error or
// time-out), the connection ended inside a line, or the line was longer.
Reading read_line(int fd, Clock::time_point deadline, std::string& line) {
  line.clear();
  char buffer[256];
  while (line.size() <= kMaxLine) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return Reading::nothing;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return Reading::nothing;
    const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, kMaxLine + 1 - line.size()), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 && !line.empty()) return Reading::cut;
    if (n <= 0) return Reading::nothing;
    line.append(buffer, static_cast<std::size_t>(n));
    if (const auto end = line.find('\n'); end != std::string::npos) {
      line.resize(end);
      return Reading::line;
    }
  }
  return Reading::too_long;
}

std::string hex64(std::uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

// FNV-1a: names a file, nothing more.
std::uint64_t name_hash(std::string_view s) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

std::string errno_text(const std::string& what, const fs::path& path, int error) {
  return what + " " + path.string() + ": " + std::strerror(error);
}

// Makes the missing folders down to `dir`, each owner-only; nullopt once it exists, else why not.
std::optional<std::string> make_folders(const fs::path& dir) {
  std::vector<fs::path> missing;
  for (fs::path p = dir; !p.empty(); p = p.parent_path()) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return "cannot make " + dir.string() + ": " + p.string() + " is not a folder";
      break;
    }
    if (errno != ENOENT) return errno_text("cannot make", p, errno);
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return errno_text("cannot make", *it, errno);
  return std::nullopt;
}

// A folder only the user can enter: made when missing, refused when it is someone else's or a link.
bool own_private_folder(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir.parent_path(), ec);
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return false;
  return true;
}

enum class Answer { shown, error, none };

// Asks the copy behind `socket` to show its dashboard.
Answer ask(const fs::path& socket_path, const std::string& startup_id, Clock::time_point deadline, std::string& error) {
  sockaddr_un address;
  if (!fill_address(socket_path, address)) return Answer::none;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Answer::none;
  // A full queue must not hold the connect for longer than a moment.
  timeval limit{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  Answer answer = Answer::none;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      send_all(fd, "activate" + (startup_id.empty() ? std::string() : " " + startup_id) + "\n")) {
    // A copy that answered anything is there: whatever its answer, the start ends with it
    // instead of asking again. Only a copy that says nothing may be starting or ending.
    std::string line;
    const Reading reading = read_line(fd, deadline, line);
    const std::string failed = "Zorvek is already running; showing its dashboard failed: ";
    if (reading == Reading::line && line == "ok") {
      answer = Answer::shown;
    } else if (reading == Reading::line) {
      answer = Answer::error;
      error = failed + (line.starts_with("error ") ? line.substr(6) : "unexpected answer: " + one_line(line));
    } else if (reading == Reading::cut) {
      answer = Answer::error;
      error = failed + "its answer ended before its line did";
    } else if (reading == Reading::too_long) {
      answer = Answer::error;
      error = failed + "its answer was longer than " + std::to_string(kMaxLine) + " bytes";
    }
  }
  ::close(fd);
  return answer;
}

// What a lock file says about its holder: two lines, its process id and its socket (an empty line
// when it has none). Written by the holder once it has the lock, emptied when it ends normally.
struct Holder {
  pid_t pid = 0;
  std::optional<fs::path> socket;
};

std::string holder_record(const std::optional<fs::path>& socket) {
  return std::to_string(::getpid()) + "\n" + (socket ? socket->string() : std::string()) + "\n";
}

// The holder a lock file's text names; nullopt when the text is no record.
std::optional<Holder> parse_record(std::string_view text) {
  const auto first = text.find('\n');
  if (first == std::string_view::npos || first == 0 || text.back() != '\n') return std::nullopt;
  const auto second = text.find('\n', first + 1);
  if (second != text.size() - 1) return std::nullopt;
  Holder holder;
  for (char c : text.substr(0, first)) {
    if (c < '0' || c > '9' || holder.pid > 100'000'000) return std::nullopt;
    holder.pid = holder.pid * 10 + (c - '0');
  }
  if (holder.pid <= 0) return std::nullopt;
  if (second > first + 1) holder.socket = fs::path(text.substr(first + 1, second - first - 1));
  return holder;
}

// What a lock file holds, up to a little more than a record can be; nullopt when it cannot be read.
std::optional<std::string> lock_text(int fd) {
  char buffer[4096];
  const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
  if (n < 0) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(n));
}

// Nullopt while the holder has not written its record yet, and for a record left by a copy that
// was killed (its process is gone): the lock's new holder is then still starting.
std::optional<Holder> read_holder(int fd) {
  const auto text = lock_text(fd);
  auto holder = text ? parse_record(*text) : std::nullopt;
  if (!holder || (::kill(holder->pid, 0) != 0 && errno == ESRCH)) return std::nullopt;
  return holder;
}

std::string not_its_lock(const fs::path& lock, const std::string& why) {
  return lock.string() + " is not its lock file (" + why + ")";
}

// Opens the lock file in a data folder, made new when it is missing. An existing one is never
// followed through a symbolic link, and it must be the program's own: a plain file of this user
// with no other name (a hard link to another of the user's files would have that file emptied and
// written). Gives the descriptor and whether this start made the file, or why it cannot be used.
std::variant<std::pair<int, bool>, std::string> open_lock(const fs::path& lock) {
  constexpr int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
  bool made = true;
  int fd = ::open(lock.c_str(), flags | O_CREAT | O_EXCL, 0600);
  if (fd < 0 && errno == EEXIST) {
    made = false;
    fd = ::open(lock.c_str(), flags);
  }
  if (fd < 0) {
    if (errno == ELOOP) return not_its_lock(lock, "it is a symbolic link");
    return errno_text("cannot open", lock, errno);
  }
  struct stat st {};
  std::string wrong;
  if (::fstat(fd, &st) != 0) {
    wrong = errno_text("cannot read", lock, errno);
  } else if (!S_ISREG(st.st_mode)) {
    wrong = not_its_lock(lock, "it is not a plain file");
  } else if (st.st_uid != ::getuid()) {
    wrong = not_its_lock(lock, "it belongs to another user");
  } else if (st.st_nlink != 1) {
    wrong = not_its_lock(lock, "it has other names: hard links");
  }
  if (!wrong.empty()) {
    ::close(fd);
    return wrong;
  }
  return std::pair{fd, made};
}

struct Busy {
  std::optional<Holder> holder;
};
struct Unusable {
  std::string error;
};

// Binds the socket of the copy that now holds the locks; -1 when it cannot be made.
int listen_on(const fs::path& socket) {
  // A socket file left by a copy that was killed is replaced; only a holder of the locks ever
  // binds it, so nothing live is removed.
  ::unlink(socket.c_str());
  int listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address;
  if (listen_fd >= 0 && (!fill_address(socket, address) ||
                         ::bind(listen_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
                         ::listen(listen_fd, SOMAXCONN) != 0)) {
    ::close(listen_fd);
    listen_fd = -1;
  }
  return listen_fd;
}

std::variant<std::unique_ptr<Primary>, Busy, Unusable> try_lock(const Place& place) {
  std::vector<int> held;
  auto let_go = [&held] {
    for (int fd : held) ::close(fd);
  };
  for (const auto& dir : place.data_dirs) {
    if (auto error = make_folders(dir)) {
      let_go();
      return Unusable{"Zorvek cannot lock its data: " + *error};
    }
    const fs::path lock = lock_file(dir);
    auto opened = open_lock(lock);
    if (auto* error = std::get_if<std::string>(&opened)) {
      let_go();
      return Unusable{"Zorvek cannot lock its data: " + *error};
    }
    const auto [fd, made] = std::get<std::pair<int, bool>>(opened);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int e = errno;
      if (e == EINTR) continue;
      let_go();
      if (e == EWOULDBLOCK) {
        Busy busy{read_holder(fd)};
        ::close(fd);
        return busy;
      }
      ::close(fd);
      return Unusable{"Zorvek cannot lock its data: " + errno_text("cannot lock", lock, e)};
    }
    held.push_back(fd);
    // A file this start did not make is written only when it holds what a lock file may hold:
    // nothing, or a record. Read under the lock, so no other start is writing it.
    if (!made) {
      const auto text = lock_text(fd);
      if (!text || !(text->empty() || parse_record(*text))) {
        let_go();
        return Unusable{"Zorvek cannot lock its data: " +
                        not_its_lock(lock, "it holds something other than a lock record")};
      }
    }
  }
  // Ours now.
  const int listen_fd = place.socket ? listen_on(*place.socket) : -1;
  // A record that cannot be written leaves later starts waiting for one, then saying this copy
  // does not answer: they still never run beside it.
  const std::string record = holder_record(listen_fd >= 0 ? place.socket : std::nullopt);
  for (int fd : held)
    if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, record.data(), record.size(), 0);
  return std::make_unique<Primary>(std::move(held), listen_fd);
}

}  // namespace

std::optional<fs::path> socket_for(const fs::path& runtime_dir, const std::string& app_id,
                                   const std::vector<fs::path>& data_dirs) {
  if (runtime_dir.empty() || !runtime_dir.is_absolute()) return std::nullopt;
  const fs::path dir = runtime_dir / app_id;
  if (!own_private_folder(dir)) return std::nullopt;
  std::string key;
  for (const auto& d : data_dirs) {
    std::error_code ec;
    fs::path normal = fs::weakly_canonical(d, ec);
    if (ec) normal = d;
    normal = normal.lexically_normal();
    if (!normal.has_filename()) normal = normal.parent_path();  // a trailing "/"
    key += normal.string();
    key += '\0';
  }
  const fs::path socket = dir / ("instance-" + hex64(name_hash(key)) + ".socket");
  // The lock files' record holds it as one line.
  if (socket.string().find('\n') != std::string::npos) return std::nullopt;
  sockaddr_un address;
  if (!fill_address(socket, address)) return std::nullopt;
  return socket;
}

fs::path lock_file(const fs::path& data_dir) { return data_dir / kLockName; }

Primary::Primary(std::vector<int> lock_fds, int listen_fd) : lock_fds_(std::move(lock_fds)), listen_fd_(listen_fd) {}

Primary::~Primary() {
  stop();
  if (thread_.joinable()) thread_.join();
  if (listen_fd_ >= 0) ::close(listen_fd_);
  for (int fd : lock_fds_) {
    (void)!::ftruncate(fd, 0);  // no holder to name any more
    ::close(fd);
  }
}

void Primary::serve(Activate activate) {
  if (listen_fd_ < 0 || thread_.joinable()) return;
  activate_ = std::move(activate);
  thread_ = std::thread([this] { serve_connections(); });
}

void Primary::serve_connections() {
  struct Connection {
    int fd;
    Clock::time_point deadline;
    std::string received;
  };
  std::vector<Connection> open;
  auto close_at = [&open](std::size_t i) {
    ::close(open[i].fd);
    open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
  };
  std::vector<pollfd> polled;
  for (;;) {
    auto now = Clock::now();
    polled.assign(1, pollfd{listen_fd_, POLLIN, 0});
    int wait = -1;
    for (const auto& c : open) {
      polled.push_back(pollfd{c.fd, POLLIN, 0});
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(c.deadline - now).count();
      const int ms = static_cast<int>(std::clamp<long long>(left, 0, kRequestTime.count() * 1000));
      wait = wait < 0 ? ms : std::min(wait, ms);
    }
    if (::poll(polled.data(), polled.size(), wait) < 0 && errno != EINTR) break;
    now = Clock::now();
    // Backwards, so that closing one keeps the places of those still to be looked at.
    for (std::size_t i = open.size(); i-- > 0;) {
      Connection& c = open[i];
      bool done = now >= c.deadline;
      if (polled[i + 1].revents != 0) {
        char buffer[256];
        const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
        if (n > 0) {
          c.received.append(buffer, static_cast<std::size_t>(n));
          if (const auto end = c.received.find('\n'); end != std::string::npos) {
            answer(c.fd, c.received.substr(0, end));
            done = true;
          } else if (c.received.size() > kMaxLine) {
            done = true;
          }
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
          done = true;
        }
      }
      if (done) close_at(i);
    }
    if (polled[0].revents != 0) {
      const int connection = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (connection >= 0) {
        if (open.size() >= kMaxConnections) close_at(0);
        open.push_back(Connection{connection, Clock::now() + kRequestTime, {}});
      } else if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN) {
        break;  // stopped
      }
    }
  }
  for (const auto& c : open) ::close(c.fd);
}

void Primary::answer(int connection, const std::string& request) {
  if (!(request == "activate" || request.starts_with("activate "))) return;
  const std::string id = checked_startup_id(request.size() > 9 ? std::string_view(request).substr(9) : "");
  const auto error = activate_(id);
  send_all(connection, error ? "error " + one_line(*error) + "\n" : std::string("ok\n"));
}

void Primary::stop() {
  // Shutting the listening socket down ends the thread's wait, and turns away the starts still
  // queued (they then wait for the locks).
  if (listen_fd_ >= 0) ::shutdown(listen_fd_, SHUT_RDWR);
}

Claim claim_or_activate(const Place& place, const std::string& startup_id, std::chrono::milliseconds patience) {
  const auto deadline = Clock::now() + patience;
  const std::string id = checked_startup_id(startup_id);
  for (;;) {
    auto lock = try_lock(place);
    if (auto* primary = std::get_if<std::unique_ptr<Primary>>(&lock)) return std::move(*primary);
    if (auto* unusable = std::get_if<Unusable>(&lock)) return Failed{unusable->error, true};
    if (const auto& holder = std::get<Busy>(lock).holder) {
      if (!holder->socket)
        return Failed{"Zorvek is already running (process " + std::to_string(holder->pid) +
                      ") but cannot be reached to show its dashboard"};
      std::string error;
      switch (ask(*holder->socket, id, deadline, error)) {
        case Answer::shown: return Activated{};
        case Answer::error: return Failed{error};
        case Answer::none: break;
      }
    }
    if (Clock::now() >= deadline) return Failed{"Zorvek is already running but does not answer"};
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace zorvek::instance
