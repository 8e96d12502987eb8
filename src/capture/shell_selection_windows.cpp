#include "capture/shell_selection_windows.h"

#include "capture/pixel_convert.h"
#include "capture/preview.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <glib.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace zorvek::capture {

namespace {

// The window manager's frame around `window`: its ancestor just below the root window (the window
// itself when nothing frames it). A window shown a moment ago may be in the middle of being framed:
// it is given up to `limit_ms` to be either framed or on the screen unframed (no window manager).
::Window frame_of(Display* dpy, ::Window window, int limit_ms) {
  const gint64 deadline = g_get_monotonic_time() + gint64{limit_ms} * 1000;
  for (;;) {
    ::Window top = window;
    for (;;) {
      ::Window root = 0, parent = 0, *children = nullptr;
      unsigned int count = 0;
      if (!XQueryTree(dpy, top, &root, &parent, &children, &count)) return window;
      if (children) XFree(children);
      if (parent == root || parent == 0) break;
      top = parent;
    }
    XWindowAttributes a;
    const bool viewable = XGetWindowAttributes(dpy, window, &a) && a.map_state == IsViewable;
    if (top != window || viewable || g_get_monotonic_time() >= deadline) return top;
    g_usleep(1000);
  }
}

// Waits, at most `limit_ms`, until the window manager has destroyed `frames`. It takes a frame
// down a moment after the window in it is gone; until then the frame covers where the window was,
// and a grab of the screen would see it.
void wait_frames_gone(Display* dpy, const std::vector<::Window>& frames, int limit_ms) {
  const gint64 deadline = g_get_monotonic_time() + gint64{limit_ms} * 1000;
  for (;;) {
    bool left = false;
    for (::Window frame : frames) {
      XWindowAttributes a;
      if (XGetWindowAttributes(dpy, frame, &a)) left = true;
    }
    if (!left || g_get_monotonic_time() >= deadline) return;
    g_usleep(1000);
  }
}

// A closed capture's windows are prepared again this long after, away from the capture's end.
constexpr unsigned kPrepareAfterCaptureMs = 300;

// The page's dimming of the frozen screen, painted under it until the page has drawn it.
constexpr double kDim[4] = {15 / 255.0, 23 / 255.0, 42 / 255.0, 0.35};
constexpr const char* kPicturePath = "/selection/screen.png";
constexpr const char* kPagePath = "/selection.html";
// How long a capture keeps offering its page the capture while the page is not there yet.
constexpr int kBeginAttempts = 300;
constexpr guint kBeginRetryMs = 10;

Json pointer_json(const PointerRecord& r) {
  if (!r.down) return nullptr;
  Json out = {{"down", {{"x", r.down->first}, {"y", r.down->second}}}, {"released", r.released}};
  if (r.at) out["at"] = {{"x", r.at->first}, {"y", r.at->second}};
  return out;
}

// Runs `fn` on the UI thread `ms` from now.
guint later(guint ms, std::function<void()> fn) {
  return g_timeout_add_full(
      G_PRIORITY_DEFAULT, ms,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(fn)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace

ShellSelectionWindows::ShellSelectionWindows(Shell& shell, std::function<void()> on_close_request)
    : shell_(shell), on_close_request_(std::move(on_close_request)) {
  shell_.serve(kPicturePath, [this](const std::string& label) { return picture_file(label); });
}

ShellSelectionWindows::~ShellSelectionWindows() {
  if (prepare_source_) g_source_remove(prepare_source_);
}

void ShellSelectionWindows::on_ui(const std::function<void()>& fn) {
  Shell::call_on_main([&] {
    fn();
    return true;
  });
}

std::vector<ShellMonitor> ShellSelectionWindows::layout() {
  const auto monitors = Shell::call_on_main([&] { return shell_.monitors(); });
  std::vector<ShellMonitor> out;
  for (const auto& m : monitors) out.push_back({m.physical, static_cast<double>(m.scale)});
  return out;
}

std::optional<std::string> ShellSelectionWindows::create(std::size_t index, const LogicalRect& rect) {
  if (rect.width <= 0 || rect.height <= 0 || rect.width > INT_MAX || rect.height > INT_MAX)
    return "invalid window size";
  WindowOptions o;
  o.label = kSelectionLabelPrefix + std::to_string(index);
  o.path = kPagePath;
  o.title = "Screen Capture";
  o.width = static_cast<int>(rect.width);
  o.height = static_cast<int>(rect.height);
  o.resizable = false;
  o.decorations = false;
  o.transparent = true;
  o.visible = false;
  o.focus = true;
  o.always_on_top = true;
  o.all_workspaces = true;
  o.skip_taskbar = true;
  if (auto error = shell_.create_window(o)) return error;
  if (auto error = shell_.set_logical_position(o.label, Point{rect.x, rect.y})) return error;
  // Closing one window ends the whole capture. Run later, not inside the request: ending it
  // destroys this very window while its handler would still be running.
  shell_.on_close_request(o.label, [this] {
    later(0, on_close_request_);
    return true;
  });
  slots_[o.label] = Slot{};
  return std::nullopt;
}

void ShellSelectionWindows::prepare_later(unsigned delay_ms) {
  if (prepare_source_) g_source_remove(prepare_source_);
  prepare_source_ = later(delay_ms, [this] {
    prepare_source_ = 0;
    prepare();
  });
}

void ShellSelectionWindows::prepare() {
  const auto monitors = shell_.monitors();
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    if (shell_.has_window(kSelectionLabelPrefix + std::to_string(i))) continue;
    const auto& m = monitors[i];
    const auto s = std::max(1, m.scale);
    // Where the capture will put it; a capture moves it where its monitor is then.
    create(i, {m.physical.x / s, m.physical.y / s, m.physical.width / s, m.physical.height / s});
  }
}

std::optional<std::string> ShellSelectionWindows::open(std::size_t index, const LogicalRect& rect, bool primary,
                                                       const MonitorImage& picture) {
  const std::string label = kSelectionLabelPrefix + std::to_string(index);
  if (!shell_.has_window(label) || !slots_.count(label)) {
    if (auto error = create(index, rect)) return error;
  } else {
    if (rect.width <= 0 || rect.height <= 0 || rect.width > INT_MAX || rect.height > INT_MAX)
      return "invalid window size";
    if (auto error = shell_.set_size(label, static_cast<int>(rect.width), static_cast<int>(rect.height))) return error;
    if (auto error = shell_.set_logical_position(label, Point{rect.x, rect.y})) return error;
  }
  Slot& slot = slots_[label];
  slot.in_use = true;
  slot.capture = ++captures_;
  slot.preview = half_size(picture);
  slot.png.reset();
  // Failures from here on are not the capture's: the window is there.
  if (slot.preview.bgrx)
    shell_.set_backdrop(label, Backdrop{slot.preview.bgrx, static_cast<int>(slot.preview.width),
                                        static_cast<int>(slot.preview.height),
                                        static_cast<double>(picture.width) / slot.preview.width, kDim[0], kDim[1],
                                        kDim[2], kDim[3]});
  shell_.record_pointer(label, true);
  const std::uint64_t capture = slot.capture;
  if (shell_.page_loaded(label))
    begin(label, capture, kBeginAttempts);
  else
    shell_.on_page_loaded(label, [this, label, capture] { begin(label, capture, kBeginAttempts); });
  // Shown at once: the frozen screen is painted under the page, and the window takes the pointer
  // from now on whether the page hears it yet or not.
  shell_.show(label);
  shell_.set_keep_above(label, true);
  if (primary) shell_.focus(label);
  return std::nullopt;
}

void ShellSelectionWindows::begin(const std::string& label, std::uint64_t capture, int attempts_left) {
  const auto current = [this, label, capture] {
    auto it = slots_.find(label);
    return it != slots_.end() && it->second.in_use && it->second.capture == capture && shell_.has_window(label);
  };
  if (!current()) return;
  const Json payload = {{"capture", capture}, {"pointer", pointer_json(shell_.pointer_record(label))}};
  shell_.emit_to(label, "selection-begin", payload, [this, label, capture, attempts_left, current](bool heard) {
    if (!current()) return;
    if (heard) {
      shell_.record_pointer(label, false);
      return;
    }
    // Its script is not running yet: offered again, with what the pointer did meanwhile.
    if (attempts_left > 1)
      later(kBeginRetryMs, [this, label, capture, attempts_left] { begin(label, capture, attempts_left - 1); });
  });
}

// Encoded when the page asks for it, as the capture begins. A file of the pixels as they are
// would need no encoding, but moving and decoding its many megabytes costs the page far longer.
std::optional<ServedFile> ShellSelectionWindows::picture_file(const std::string& label) {
  auto it = slots_.find(label);
  if (it == slots_.end() || !it->second.in_use || !it->second.preview.bgrx) return std::nullopt;
  Slot& slot = it->second;
  if (!slot.png) {
    const MonitorImage& preview = slot.preview;
    const std::size_t stride = std::size_t{preview.width} * 4;
    auto png = std::make_shared<std::vector<std::uint8_t>>();
    try {
      png_.write(
          preview.width, preview.height,
          [&](std::uint32_t y, std::uint8_t* rgba) {
            bgrx_to_rgba_row(preview.bgrx->data() + y * stride, rgba, preview.width);
          },
          *png);
    } catch (const platform::png::PngError&) {
      return std::nullopt;
    }
    slot.png = std::move(png);
  }
  return ServedFile{"image/png", {{slot.png, slot.png->data(), slot.png->size()}}};
}

void ShellSelectionWindows::close_all() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return;
  Display* dpy = gdk_x11_display_get_xdisplay(display);
  std::vector<::Window> frames;
  bool closed = false;
  // Windows already gone on the server come back as X errors: trapped, not fatal. Windows
  // prepared for a later capture stay.
  gdk_x11_display_error_trap_push(display);
  for (const auto& label : shell_.window_labels()) {
    if (label.rfind(kSelectionLabelPrefix, 0) != 0) continue;
    auto slot = slots_.find(label);
    if (slot != slots_.end() && !slot->second.in_use) continue;
    if (auto id = shell_.x11_window(label)) {
      const ::Window frame = frame_of(dpy, *id, 100);
      if (frame != *id) frames.push_back(frame);
    }
    shell_.destroy_window(label);
    slots_.erase(label);
    closed = true;
  }
  // A capture that grabs the screen next (a new start while one was open) must not find the
  // frames there. Usually a few milliseconds.
  wait_frames_gone(dpy, frames, 250);
  gdk_x11_display_error_trap_pop_ignored(display);
  // Fresh pages for the next capture, once this one's work is done.
  if (closed) prepare_later(kPrepareAfterCaptureMs);
}

bool ShellSelectionWindows::has_main() { return shell_.has_window("main"); }

}  // namespace zorvek::capture
