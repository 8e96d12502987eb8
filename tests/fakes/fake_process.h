#pragma once
// Runs one of the Node fakes of this folder as a child process for a C++ test: starts it,
// reads the port it prints, and stops exactly that process when destroyed.
#include <chrono>
#include <string>
#include <sys/types.h>

namespace zorvek::testing {

class FakeProcess {
 public:
  // `script` is a file name in tests/fakes, e.g. "fake-ai-provider.mjs". Throws when the fake
  // does not print its port within the time limit.
  explicit FakeProcess(const std::string& script, std::chrono::seconds limit = std::chrono::seconds(15));
  ~FakeProcess();
  FakeProcess(const FakeProcess&) = delete;
  FakeProcess& operator=(const FakeProcess&) = delete;

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace zorvek::testing
