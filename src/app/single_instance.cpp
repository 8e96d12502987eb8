#include "app/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace zorvek::instance {
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxLine = 1024;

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

// Reads one line ("\n" not included) before `deadline`; nullopt on end, error or time-out.
std::optional<std::string> read_line(int fd, Clock::time_point deadline) {
  std::string line;
  char buffer[256];
  while (line.size() <= kMaxLine) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    line.append(buffer, static_cast<std::size_t>(n));
    if (const auto end = line.find('\n'); end != std::string::npos) return line.substr(0, end);
  }
  return std::nullopt;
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
    if (const auto line = read_line(fd, deadline)) {
      if (*line == "ok") {
        answer = Answer::shown;
      } else {
        answer = Answer::error;
        error = "Zorvek is already running; showing its dashboard failed: " +
                (line->starts_with("error ") ? line->substr(6) : "unexpected answer: " + one_line(*line));
      }
    }
  }
  ::close(fd);
  return answer;
}

struct Busy {};
struct Unusable {
  std::string error;
};

std::variant<std::unique_ptr<Primary>, Busy, Unusable> try_lock(const Place& place) {
  const int lock_fd = ::open(place.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) return Unusable{"cannot open " + place.lock.string() + ": " + std::strerror(errno)};
  while (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    const int e = errno;
    if (e == EINTR) continue;
    ::close(lock_fd);
    if (e == EWOULDBLOCK) return Busy{};
    return Unusable{"cannot lock " + place.lock.string() + ": " + std::strerror(e)};
  }
  // Ours now. A socket file left by a copy that was killed is replaced; only the lock's holder
  // ever binds it, so nothing live is removed.
  ::unlink(place.socket.c_str());
  int listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address;
  if (listen_fd >= 0 && (!fill_address(place.socket, address) ||
                         ::bind(listen_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
                         ::listen(listen_fd, 16) != 0)) {
    ::close(listen_fd);
    listen_fd = -1;
  }
  return std::make_unique<Primary>(lock_fd, listen_fd);
}

}  // namespace

std::optional<Place> place_for(const fs::path& runtime_dir, const std::string& app_id,
                               const std::vector<fs::path>& state_dirs) {
  if (runtime_dir.empty() || !runtime_dir.is_absolute()) return std::nullopt;
  const fs::path dir = runtime_dir / app_id;
  if (!own_private_folder(dir)) return std::nullopt;
  std::string key;
  for (const auto& d : state_dirs) {
    std::error_code ec;
    fs::path normal = fs::weakly_canonical(d, ec);
    if (ec) normal = d;
    normal = normal.lexically_normal();
    if (!normal.has_filename()) normal = normal.parent_path();  // a trailing "/"
    key += normal.string();
    key += '\0';
  }
  const std::string name = "instance-" + hex64(name_hash(key));
  Place place{dir / (name + ".lock"), dir / (name + ".socket")};
  sockaddr_un address;
  if (!fill_address(place.socket, address)) return std::nullopt;
  return place;
}

Primary::Primary(int lock_fd, int listen_fd) : lock_fd_(lock_fd), listen_fd_(listen_fd) {}

Primary::~Primary() {
  stop();
  if (thread_.joinable()) thread_.join();
  if (listen_fd_ >= 0) ::close(listen_fd_);
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

void Primary::serve(Activate activate) {
  if (listen_fd_ < 0 || thread_.joinable()) return;
  activate_ = std::move(activate);
  thread_ = std::thread([this] {
    for (;;) {
      const int connection = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;  // stopped
      }
      answer(connection);
      ::close(connection);
    }
  });
}

void Primary::answer(int connection) {
  const auto line = read_line(connection, Clock::now() + std::chrono::seconds(2));
  if (!line || !(*line == "activate" || line->starts_with("activate "))) return;
  const std::string id = checked_startup_id(line->size() > 9 ? std::string_view(*line).substr(9) : "");
  const auto error = activate_(id);
  send_all(connection, error ? "error " + one_line(*error) + "\n" : std::string("ok\n"));
}

void Primary::stop() {
  // Shutting the listening socket down ends the thread's accept, and turns away the starts still
  // queued (they then wait for the lock).
  if (listen_fd_ >= 0) ::shutdown(listen_fd_, SHUT_RDWR);
}

Claim claim_or_activate(const Place& place, const std::string& startup_id, std::chrono::milliseconds patience) {
  const auto deadline = Clock::now() + patience;
  const std::string id = checked_startup_id(startup_id);
  for (;;) {
    auto lock = try_lock(place);
    if (auto* primary = std::get_if<std::unique_ptr<Primary>>(&lock)) return std::move(*primary);
    if (auto* unusable = std::get_if<Unusable>(&lock)) return Unguarded{unusable->error};
    std::string error;
    switch (ask(place.socket, id, deadline, error)) {
      case Answer::shown: return Activated{};
      case Answer::error: return Failed{error};
      case Answer::none: break;
    }
    if (Clock::now() >= deadline) return Failed{"Zorvek is already running but does not answer"};
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace zorvek::instance
