#pragma once
// The selection windows as windows of the desktop shell: one related web view per monitor,
// labelled "capture-overlay-<index>", transparent and undecorated, above every other window.
//
// A window for each monitor is prepared ahead, hidden, with its page loaded, so that a capture
// only has to show it; a capture that finds none opens one at once. Either way the window shows
// the frozen screen from its first frame (painted under the page until the page paints it), and
// a drag begun before the page could hear it is handed to the page with the capture.
#include "capture/area_capture.h"
#include "platform/png/parallel_png.h"
#include "shell/shell.h"

#include <glib.h>

#include <cstdint>
#include <map>

namespace zorvek::capture {

class ShellSelectionWindows final : public SelectionWindows {
 public:
  // `on_close_request`: what closing one selection window through the window manager (its close
  // key or button) does instead; it runs on the UI thread after the request has been refused.
  ShellSelectionWindows(Shell& shell, std::function<void()> on_close_request);
  ~ShellSelectionWindows() override;
  void on_ui(const std::function<void()>& fn) override;
  std::vector<ShellMonitor> layout() override;
  std::optional<std::string> open(std::size_t index, const LogicalRect& rect, bool primary,
                                  const MonitorImage& picture) override;
  void close_all() override;
  bool has_main() override;

  // Prepares, `delay_ms` from now on the UI thread, a hidden window for every monitor that has
  // none (the next capture then only shows it).
  void prepare_later(unsigned delay_ms);

 private:
  struct Slot {
    bool in_use = false;                                   // shown for the capture under way
    std::uint64_t capture = 0;                             // which showing, for the page
    MonitorImage preview;                                  // what the window shows of its monitor
    std::shared_ptr<const std::vector<std::uint8_t>> png;  // the preview as the page loads it, once asked for
  };
  std::optional<std::string> create(std::size_t index, const LogicalRect& rect);
  void prepare();
  // Hands the page its capture and what the pointer did before; tried again until the page hears it.
  void begin(const std::string& label, std::uint64_t capture, int attempts_left);
  std::optional<ServedFile> picture_file(const std::string& label);

  Shell& shell_;
  std::function<void()> on_close_request_;
  std::map<std::string, Slot> slots_;  // by label; UI thread only
  std::uint64_t captures_ = 0;
  platform::png::ParallelPngWriter png_;
  guint prepare_source_ = 0;
};

}  // namespace zorvek::capture
