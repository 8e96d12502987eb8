#pragma once
// The selection windows as windows of the desktop shell: one related web view per monitor,
// labelled "capture-overlay-<index>", transparent and undecorated, above every other window.
#include "capture/area_capture.h"
#include "shell/shell.h"

namespace zorvek::capture {

class ShellSelectionWindows final : public SelectionWindows {
 public:
  explicit ShellSelectionWindows(Shell& shell) : shell_(shell) {}
  void on_ui(const std::function<void()>& fn) override;
  std::vector<ShellMonitor> layout() override;
  std::optional<std::string> open(std::size_t index, const LogicalRect& rect, bool primary) override;
  void close_all() override;
  bool has_main() override;

 private:
  Shell& shell_;
};

}  // namespace zorvek::capture
