#pragma once
// Runs one of the Node fakes of this folder as a child process for a C++ test: starts it,
// reads the port it prints, and stops exactly that process when destroyed.
#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zorvek::testing {

class FakeProcess {
 public:
  // `script` is a file name in tests/fakes, e.g. "fake-ai-provider.mjs", started with `args`
  // (such as "--tls"). Throws when the fake does not print its port within the time limit.
  explicit FakeProcess(const std::string& script, std::vector<std::string> args = {},
                       std::chrono::seconds limit = std::chrono::seconds(15));
  ~FakeProcess();
  FakeProcess(const FakeProcess&) = delete;
  FakeProcess& operator=(const FakeProcess&) = delete;

  int port() const { return port_; }
  std::string url() const { return scheme_ + "://127.0.0.1:" + std::to_string(port_); }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string scheme_ = "http";
};

}  // namespace zorvek::testing
