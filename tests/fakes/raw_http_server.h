#pragma once
// A loopback HTTP server that writes whatever bytes a test gives it: each connection's request
// (its head and a Content-Length body) is read and kept, the answer chosen for it is written as it
// stands, and the connection is closed. What a server that frames its answer badly, or closes in
// the middle of a head, looks like to a client; bound to another loopback address (127.0.0.2 is
// one on Linux) it records everything that reaches that address, connections included.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zorvek::testing {

class RawHttpServer {
 public:
  // The bytes to write for a request, from its request line ("POST /path HTTP/1.1").
  using Answer = std::function<std::string(const std::string& request_line)>;

  explicit RawHttpServer(Answer answer, const std::string& address = "127.0.0.1");
  ~RawHttpServer();
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  std::string url() const { return "http://" + address_ + ":" + std::to_string(port_); }
  // Connections accepted so far, whether or not they sent anything.
  int connections() const { return connections_.load(); }
  // The requests read so far, each whole as it came (head and body), oldest first.
  std::vector<std::string> requests() const;

 private:
  void accept_loop();
  void serve(int fd);

  Answer answer_;
  std::string address_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::vector<std::thread> servers_;
  std::thread acceptor_;  // last: starts once the rest exists
};

}  // namespace zorvek::testing
