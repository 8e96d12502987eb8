/*
 * Each accepted connection gets its own thread that reads one request, records it under mutex_,
 * writes the test's answer and closes. Both loops poll with a 20 ms timeout so they notice
 * stopping_ within about that time. The destructor sets stopping_, joins the acceptor first so
 * servers_ stops growing, then joins every connection thread before closing the listening socket.
 */
#include "fakes/raw_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace zorvek::testing {

namespace {

// The Content-Length a request head names; none is zero.
std::size_t content_length(const std::string& head) {
  // The search starts after a CRLF, so the request line is never read as a header; the name
  // matches in any case, and strtoul skips the space, so "content-length: 5" gives 5.
  std::size_t at = 0;
  while ((at = head.find("\r\n", at)) != std::string::npos) {
    at += 2;
    if (::strncasecmp(head.c_str() + at, "content-length:", 15) == 0)
      return std::strtoul(head.c_str() + at + 15, nullptr, 10);
  }
  return 0;
}

}  // namespace

RawHttpServer::RawHttpServer(Answer answer, const std::string& address)
    : answer_(std::move(answer)), address_(address) {
  // The port stays 0, so the kernel picks a free one, which getsockname reads back.
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  socklen_t len = sizeof addr;
  if (listen_fd_ < 0 || ::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1 ||
      ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 64) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("cannot listen on " + address);
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

RawHttpServer::~RawHttpServer() {
  stopping_ = true;
  acceptor_.join();
  for (auto& server : servers_) server.join();
  ::close(listen_fd_);
}

std::vector<std::string> RawHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void RawHttpServer::accept_loop() {
  while (!stopping_) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++connections_;
    // Only this thread touches servers_ until the destructor has joined it.
    servers_.emplace_back([this, fd] { serve(fd); });
  }
}

// Reads the whole request before answering: closing a socket with unread bytes resets the
// connection, and the client would see the reset instead of the answer.
void RawHttpServer::serve(int fd) {
  std::string request;
  std::size_t head_end = std::string::npos;
  while (!stopping_) {
    if (head_end == std::string::npos) {
      head_end = request.find("\r\n\r\n");
      if (head_end != std::string::npos) head_end += 4;
    }
    // Stops once the head and its Content-Length body are in: a head ending at byte 100 with
    // Content-Length 5 stops at 105 bytes.
    if (head_end != std::string::npos && request.size() >= head_end + content_length(request.substr(0, head_end)))
      break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    // On end of stream or error, a request without a complete head is still recorded but gets no
    // answer.
    if (n <= 0) break;
    request.append(buffer, static_cast<std::size_t>(n));
  }
  if (!request.empty()) {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }
  if (head_end != std::string::npos && !stopping_) {
    // The answer sees only the request line, up to the first CRLF.
    const std::string reply = answer_(request.substr(0, request.find("\r\n")));
    for (std::size_t sent = 0; sent < reply.size();) {
      // MSG_NOSIGNAL keeps a closed client from raising SIGPIPE; short sends continue from `sent`.
      const ssize_t n = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
}

}  // namespace zorvek::testing
