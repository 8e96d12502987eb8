/*
 * Runs a loopback TCP server whose accept thread keeps every connection open without reading from
 * it. When a period is given, each new connection gets a status line, and a second thread then
 * sends a numbered header line to all kept connections once per period. Both threads loop until
 * the shared stopping flag is set, and the mutex guards the client list.
 */
#include "fakes/stalling_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace zorvek::testing {

StallingServer::StallingServer(std::optional<std::chrono::milliseconds> every) : every_(every) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port is left zero, so the kernel picks one, and getsockname reads it back for url().
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 512) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("cannot listen on loopback");
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
  if (every_) trickler_ = std::thread([this] { trickle_loop(); });
}

StallingServer::~StallingServer() {
  stopping_ = true;
  acceptor_.join();
  if (trickler_.joinable()) trickler_.join();
  ::close(listen_fd_);
  // Clients are closed only after both threads are joined, so no send can reach a closed or reused
  // descriptor.
  for (int fd : clients_) ::close(fd);
}

void StallingServer::accept_loop() {
  while (!stopping_) {
    pollfd p{listen_fd_, POLLIN, 0};
    // The 20 ms timeout lets the loop see stopping_ soon, so the destructor's join returns
    // quickly.
    if (::poll(&p, 1, 20) <= 0) continue;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    if (every_) ::send(fd, "HTTP/1.1 200 OK\r\n", 17, MSG_NOSIGNAL);
    std::lock_guard lock(mutex_);
    clients_.push_back(fd);
    ++connections_;
  }
}

void StallingServer::trickle_loop() {
  int n = 0;
  while (!stopping_) {
    // Because of this sleep, the destructor's join can wait up to one full period.
    std::this_thread::sleep_for(*every_);
    const std::string line = "X-Line-" + std::to_string(n++) + ": still coming\r\n";
    std::lock_guard lock(mutex_);
    for (int fd : clients_) ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
  }
}

}  // namespace zorvek::testing
