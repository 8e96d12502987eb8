#pragma once
// An X server of the test's own, on a display number the server picks itself (-displayfd), so
// tests never collide with each other or with a desktop. Stopped by the destructor.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <sys/types.h>

namespace zorvek::testing {

class XServer {
 public:
  // Xvfb with one screen of width×height at depth 24. With `own_shared_memory` it cannot attach
  // the client's shared-memory segments.
  static XServer xvfb(std::uint32_t width, std::uint32_t height, bool own_shared_memory = false);
  // Xorg with the dummy driver: the only server here that has several real RandR outputs.
  static XServer xorg_dummy();

  XServer(XServer&& other) noexcept;
  XServer& operator=(XServer&&) = delete;
  ~XServer();

  const std::string& display() const { return display_; }
  // Runs a shell command with DISPLAY set to this server; true when it exits with 0.
  bool run(const std::string& command) const;

 private:
  XServer(pid_t pid, std::string display, std::string dir)
      : pid_(pid), display_(std::move(display)), dir_(std::move(dir)) {}
  static XServer start(const std::vector<std::string>& argv, std::string dir);
  pid_t pid_ = -1;
  std::string display_;
  std::string dir_;  // temporary files of the server, removed with it
};

// Makes every pixel (x, y) of the root window show colour(x, y) (0xRRGGBB) and waits until the
// server has applied it.
void paint_root(const std::string& display, const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& colour);

}  // namespace zorvek::testing
