#pragma once
// The selection windows as windows of the desktop shell: one related web view per monitor,
// labelled "capture-overlay-<index>", transparent and undecorated, above every other window.
#include "capture/area_capture.h"
#include "shell/shell.h"

namespace zorvek::capture {

class ShellSelectionWindows final : public SelectionWindows {
 public:
  // `on_close_request`: what closing one selection window through the window manager (its close
  // key or button) does instead; it runs on the UI thread after the request has been refused.
  ShellSelectionWindows(Shell& shell, std::function<void()> on_close_request)
      : shell_(shell), on_close_request_(std::move(on_close_request)) {}
  void on_ui(const std::function<void()>& fn) override;
  std::vector<ShellMonitor> layout() override;
  std::optional<std::string> open(std::size_t index, const LogicalRect& rect, bool primary) override;
  void close_all() override;
  bool has_main() override;

 private:
  Shell& shell_;
  std::function<void()> on_close_request_;
};

}  // namespace zorvek::capture
