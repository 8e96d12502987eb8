#include "platform/x11/x11_screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zorvek::platform::x11 {

namespace {

// The segment holds one monitor's pixels; it grows to the largest monitor grabbed so far.
class ShmSegment {
 public:
  explicit ShmSegment(Display* dpy) : dpy_(dpy) { info_.shmid = -1; }
  ~ShmSegment() { release(); }
  ShmSegment(const ShmSegment&) = delete;
  ShmSegment& operator=(const ShmSegment&) = delete;

  // An image header of w×h over the segment, enlarging the segment when it is too small.
  XImage* image(Visual* visual, int depth, std::uint32_t w, std::uint32_t h) {
    if (image_ && image_->width == static_cast<int>(w) && image_->height == static_cast<int>(h)) return image_;
    drop_header();
    XImage* img = XShmCreateImage(dpy_, visual, depth, ZPixmap, nullptr, &info_, w, h);
    if (!img) throw ScreenError("cannot create a shared-memory image");
    const std::size_t need = static_cast<std::size_t>(img->bytes_per_line) * h;
    if (need > capacity_) {
      try {
        allocate(need);
      } catch (...) {
        XDestroyImage(img);
        throw;
      }
    }
    img->data = info_.shmaddr;
    image_ = img;
    return image_;
  }

 private:
  void allocate(std::size_t bytes) {
    release();
    int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) throw ScreenError(std::string("cannot create a shared-memory segment: ") + std::strerror(errno));
    void* addr = shmat(id, nullptr, 0);
    if (addr == reinterpret_cast<void*>(-1)) {
      int err = errno;
      shmctl(id, IPC_RMID, nullptr);
      throw ScreenError(std::string("cannot attach the shared-memory segment: ") + std::strerror(err));
    }
    info_.shmid = id;
    info_.shmaddr = static_cast<char*>(addr);
    info_.readOnly = False;
    if (!XShmAttach(dpy_, &info_)) {
      shmdt(addr);
      shmctl(id, IPC_RMID, nullptr);
      info_.shmid = -1;
      throw ScreenError("the X server did not attach the shared-memory segment");
    }
    XSync(dpy_, False);
    // Marked for removal now, so the segment goes away with us even if we die.
    shmctl(id, IPC_RMID, nullptr);
    capacity_ = bytes;
  }

  void drop_header() {
    if (!image_) return;
    image_->data = nullptr;  // the pixels belong to the segment
    XDestroyImage(image_);
    image_ = nullptr;
  }

  void release() {
    drop_header();
    if (info_.shmid < 0) return;
    XShmDetach(dpy_, &info_);
    XSync(dpy_, False);
    shmdt(info_.shmaddr);
    info_.shmid = -1;
    capacity_ = 0;
  }

  Display* dpy_;
  XShmSegmentInfo info_{};
  XImage* image_ = nullptr;
  std::size_t capacity_ = 0;
};

}  // namespace

struct X11Screen::Connection {
  Display* dpy = nullptr;
  std::unique_ptr<ShmSegment> segment;

  ~Connection() {
    segment.reset();
    if (dpy) XCloseDisplay(dpy);
  }
};

X11Screen::X11Screen(std::string display_name) : display_name_(std::move(display_name)) {}
X11Screen::~X11Screen() = default;

X11Screen::Connection& X11Screen::connection() {
  if (conn_) return *conn_;
  auto c = std::make_unique<Connection>();
  c->dpy = XOpenDisplay(display_name_.empty() ? nullptr : display_name_.c_str());
  if (!c->dpy) {
    const char* name = display_name_.empty() ? XDisplayName(nullptr) : display_name_.c_str();
    throw ScreenError(std::string("cannot open X display \"") + (name ? name : "") + "\"");
  }
  conn_ = std::move(c);
  return *conn_;
}

std::vector<MonitorBounds> X11Screen::monitors() {
  Display* dpy = connection().dpy;
  Window root = DefaultRootWindow(dpy);
  std::vector<MonitorBounds> out;

  int event_base = 0, error_base = 0, major = 0, minor = 0;
  const bool has_monitors = XRRQueryExtension(dpy, &event_base, &error_base) &&
                            XRRQueryVersion(dpy, &major, &minor) && (major > 1 || (major == 1 && minor >= 5));
  if (has_monitors) {
    int count = 0;
    XRRMonitorInfo* list = XRRGetMonitors(dpy, root, True, &count);
    for (int i = 0; i < count; ++i) {
      const XRRMonitorInfo& m = list[i];
      if (m.width <= 0 || m.height <= 0) continue;
      out.push_back({m.x, m.y, static_cast<std::uint32_t>(m.width), static_cast<std::uint32_t>(m.height),
                     m.primary != 0});
    }
    if (list) XRRFreeMonitors(list);
  } else {
    Screen* s = DefaultScreenOfDisplay(dpy);
    out.push_back({0, 0, static_cast<std::uint32_t>(WidthOfScreen(s)), static_cast<std::uint32_t>(HeightOfScreen(s)),
                   true});
  }
  if (!out.empty() && std::none_of(out.begin(), out.end(), [](const MonitorBounds& m) { return m.primary; }))
    out.front().primary = true;
  return out;
}

BgrxView X11Screen::grab(const MonitorBounds& monitor) {
  Connection& c = connection();
  Display* dpy = c.dpy;
  if (!XShmQueryExtension(dpy)) throw ScreenError("the X server has no MIT-SHM extension");

  // Only the part on the root window can be read; asking for more is an X protocol error.
  Screen* s = DefaultScreenOfDisplay(dpy);
  const std::int64_t left = std::max<std::int64_t>(monitor.x, 0);
  const std::int64_t top = std::max<std::int64_t>(monitor.y, 0);
  const std::int64_t right = std::min<std::int64_t>(std::int64_t{monitor.x} + monitor.width, WidthOfScreen(s));
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{monitor.y} + monitor.height, HeightOfScreen(s));
  if (right <= left || bottom <= top) throw ScreenError("the monitor lies outside the screen");
  const auto w = static_cast<std::uint32_t>(right - left);
  const auto h = static_cast<std::uint32_t>(bottom - top);

  Visual* visual = DefaultVisualOfScreen(s);
  const int depth = DefaultDepthOfScreen(s);
  if (!c.segment) c.segment = std::make_unique<ShmSegment>(dpy);
  XImage* img = c.segment->image(visual, depth, w, h);
  if (img->bits_per_pixel != 32 || img->byte_order != LSBFirst || img->red_mask != 0xff0000 ||
      img->green_mask != 0xff00 || img->blue_mask != 0xff)
    throw ScreenError("unsupported pixel format (depth " + std::to_string(depth) + ", " +
                      std::to_string(img->bits_per_pixel) + " bits per pixel)");
  if (!XShmGetImage(dpy, RootWindowOfScreen(s), img, static_cast<int>(left), static_cast<int>(top), AllPlanes))
    throw ScreenError("the X server did not return the screen image");
  return {reinterpret_cast<const std::uint8_t*>(img->data), w, h, static_cast<std::size_t>(img->bytes_per_line)};
}

}  // namespace zorvek::platform::x11
