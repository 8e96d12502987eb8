#pragma once
// A loopback HTTP server that never finishes a response head: each connection gets nothing at
// all, or a status line and then one header line every `every` for as long as it stays open.
// What a slow or hostile server looks like to the HTTP client; no request is read.
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zorvek::testing {

class StallingServer {
 public:
  // Nothing is sent when `every` is empty.
  explicit StallingServer(std::optional<std::chrono::milliseconds> every = std::nullopt);
  ~StallingServer();
  StallingServer(const StallingServer&) = delete;
  StallingServer& operator=(const StallingServer&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  int connections() const { return connections_.load(); }

 private:
  void accept_loop();
  void trickle_loop();

  int listen_fd_ = -1;
  int port_ = 0;
  std::optional<std::chrono::milliseconds> every_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::mutex mutex_;
  std::vector<int> clients_;
  std::thread acceptor_;
  std::thread trickler_;
};

}  // namespace zorvek::testing
