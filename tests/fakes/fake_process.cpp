/*
 * Starts a Node script from ZORVEK_FAKES_DIR as a child process with its stdout piped back, waits
 * up to `limit` for the line it prints, and takes the port after that line's first colon. If no
 * positive port arrives, the child is killed and reaped before the constructor throws, so a failed
 * construction leaves no process behind; otherwise the destructor sends SIGTERM to that pid and
 * reaps it.
 */
#include "fakes/fake_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace zorvek::testing {

FakeProcess::FakeProcess(const std::string& script, std::vector<std::string> args, std::chrono::seconds limit) {
  for (const auto& arg : args) {
    // Any "--tls" argument switches url() to https; the argument is still passed on to the script.
    if (arg == "--tls") scheme_ = "https";
  }
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  std::string path = std::string(ZORVEK_FAKES_DIR) + "/" + script;
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    std::vector<char*> argv{const_cast<char*>(ZORVEK_NODE), path.data()};
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(ZORVEK_NODE, argv.data());
    // Reached only when execv fails; _exit ends the child without running the parent's exit
    // handlers.
    _exit(127);
  }
  // With the parent's write end closed, read returns 0 once the child closes its stdout, so the
  // loop ends instead of blocking.
  close(out[1]);
  // The fake prints one line: {"port": N}.
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (line.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd fd{out[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[256];
    ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  auto colon = line.find(':');
  // For {"port": 8123} atoi skips the space and stops at the brace, giving 8123; a line without a
  // colon leaves port_ at 0.
  if (colon != std::string::npos) port_ = std::atoi(line.c_str() + colon + 1);
  if (port_ <= 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    throw std::runtime_error("the fake " + script + " did not report its port: " + line);
  }
}

FakeProcess::~FakeProcess() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  // Retries on EINTR so the child is always reaped.
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace zorvek::testing
