/*
 * Reads monitor rectangles through RandR and copies a monitor's pixels into a shared-memory
 * segment with XCB's MIT-SHM requests. X11Screen opens its Connection on the first call to
 * monitors() or grab(). The Connection owns the Display and a ShmSegment that is created on the
 * first grab and reused after that. A grab clips the monitor to the current root window, grows the
 * segment if needed, has the server copy the rectangle into it, and returns a view into that
 * memory.
 */
#include "platform/x11/x11_screen.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <xcb/shm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace zorvek::platform::x11 {

namespace {

// The segment holds one monitor's pixels; it grows to the largest monitor grabbed so far.
// Attaching and reading go through XCB's checked calls: their X errors come back to us as values
// instead of reaching Xlib's process-wide error handler, which would end the program (a remote
// display refuses shared memory; a screen can shrink between our size check and the read).
class ShmSegment {
 public:
  explicit ShmSegment(xcb_connection_t* conn) : conn_(conn) {}
  ~ShmSegment() { release(); }
  ShmSegment(const ShmSegment&) = delete;
  ShmSegment& operator=(const ShmSegment&) = delete;

  // Grows only: a smaller request keeps the larger segment. A larger one drops the old segment
  // first, so if allocate throws, the object is left empty with capacity 0 and the next reserve
  // tries again.
  void reserve(std::size_t bytes) {
    if (bytes <= capacity_) return;
    release();
    allocate(bytes);
  }
  xcb_shm_seg_t id() const { return seg_; }
  const std::uint8_t* data() const { return addr_; }

 private:
  void allocate(std::size_t bytes) {
    // Mode 0600 gives read and write access to our user only; the server attaches the segment by
    // this id.
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) throw ScreenError(std::string("cannot create a shared-memory segment: ") + std::strerror(errno));
    void* addr = shmat(id, nullptr, 0);
    // shmat reports failure as (void*)-1, not null; errno is saved before shmctl can change it.
    if (addr == reinterpret_cast<void*>(-1)) {
      const int err = errno;
      shmctl(id, IPC_RMID, nullptr);
      throw ScreenError(std::string("cannot attach the shared-memory segment: ") + std::strerror(err));
    }
    const xcb_shm_seg_t seg = xcb_generate_id(conn_);
    // Blocks until the server has processed the attach, so the server holds its own attachment
    // before the segment is marked for removal below.
    xcb_generic_error_t* error = xcb_request_check(conn_, xcb_shm_attach_checked(conn_, seg, id, 0));
    // Marked for removal at once: it then goes away with the last user, even if we die.
    shmctl(id, IPC_RMID, nullptr);
    // On a refused attach the local mapping is undone, which lets the already-marked segment
    // disappear, and the members keep their empty state.
    if (error) {
      const int code = error->error_code;
      std::free(error);
      shmdt(addr);
      throw ScreenError("the X server cannot share memory with us (X error " + std::to_string(code) + ")");
    }
    seg_ = seg;
    addr_ = static_cast<std::uint8_t*>(addr);
    capacity_ = bytes;
  }

  // Detaches on the server and waits for the result, ignoring any error, then unmaps locally; free
  // accepts a null reply.
  void release() {
    if (!addr_) return;
    std::free(xcb_request_check(conn_, xcb_shm_detach_checked(conn_, seg_)));
    shmdt(addr_);
    addr_ = nullptr;
    capacity_ = 0;
  }

  xcb_connection_t* conn_;
  xcb_shm_seg_t seg_ = 0;
  std::uint8_t* addr_ = nullptr;
  std::size_t capacity_ = 0;
};

// True when the root window's pixels are 32-bit little-endian words 0xXXRRGGBB.
bool is_bgrx(Display* dpy, Screen* s) {
  // Both the channel masks and the pixmap format for the screen's depth must fit: the masks alone
  // do not rule out pixels stored in fewer than 32 bits.
  const Visual* v = DefaultVisualOfScreen(s);
  if (ImageByteOrder(dpy) != LSBFirst || v->red_mask != 0xff0000 || v->green_mask != 0xff00 || v->blue_mask != 0xff)
    return false;
  int count = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(dpy, &count);
  bool ok = false;
  for (int i = 0; i < count; ++i)
    if (formats[i].depth == DefaultDepthOfScreen(s)) ok = formats[i].bits_per_pixel == 32;
  if (formats) XFree(formats);
  return ok;
}

template <class T>
struct FreeReply {
  void operator()(T* p) const { std::free(p); }
};
template <class T>
using ReplyPtr = std::unique_ptr<T, FreeReply<T>>;

}  // namespace

struct X11Screen::Connection {
  Display* dpy = nullptr;
  std::unique_ptr<ShmSegment> segment;

  // The segment is detached through the display's XCB connection, so it has to go before
  // XCloseDisplay closes that connection.
  ~Connection() {
    segment.reset();
    if (dpy) XCloseDisplay(dpy);
  }
};

X11Screen::X11Screen(std::string display_name) : display_name_(std::move(display_name)) {}
X11Screen::~X11Screen() = default;

// On failure nothing is cached, so the next call tries to open the display again.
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
  // XRRGetMonitors needs RandR 1.5 or later; with 1.4 the code falls back to one monitor covering
  // the screen.
  const bool has_monitors = XRRQueryExtension(dpy, &event_base, &error_base) && XRRQueryVersion(dpy, &major, &minor) &&
                            (major > 1 || (major == 1 && minor >= 5));
  if (has_monitors) {
    int count = 0;
    // True asks for active monitors only; entries with a zero or negative size are skipped.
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
  // For example, two monitors that both report primary false make the first listed one primary.
  if (!out.empty() && std::none_of(out.begin(), out.end(), [](const MonitorBounds& m) { return m.primary; }))
    out.front().primary = true;
  return out;
}

BgrxView X11Screen::grab(const MonitorBounds& monitor) {
  Connection& c = connection();
  Display* dpy = c.dpy;
  xcb_connection_t* xcb = XGetXCBConnection(dpy);
  if (!XShmQueryExtension(dpy)) throw ScreenError("the X server has no MIT-SHM extension");
  Screen* s = DefaultScreenOfDisplay(dpy);
  if (!is_bgrx(dpy, s))
    throw ScreenError("unsupported pixel format (depth " + std::to_string(DefaultDepthOfScreen(s)) + ")");

  // Only the part on the root window can be read. Its size is asked now, not taken from the
  // connection's start, because outputs may have been added or removed since.
  const xcb_window_t root = RootWindowOfScreen(s);
  ReplyPtr<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(xcb, xcb_get_geometry(xcb, root), nullptr));
  if (!geometry) throw ScreenError("cannot read the size of the screen");
  // For example, a monitor at x = -100 with width 1920, on a root window 1820 wide, gives left 0,
  // right 1820 and w 1820. The 64-bit math keeps x + width from overflowing.
  const std::int64_t left = std::max<std::int64_t>(monitor.x, 0);
  const std::int64_t top = std::max<std::int64_t>(monitor.y, 0);
  const std::int64_t right = std::min<std::int64_t>(std::int64_t{monitor.x} + monitor.width, geometry->width);
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{monitor.y} + monitor.height, geometry->height);
  if (right <= left || bottom <= top) throw ScreenError("the monitor lies outside the screen");
  const auto w = static_cast<std::uint32_t>(right - left);
  const auto h = static_cast<std::uint32_t>(bottom - top);
  // Rows are taken to be tightly packed at 4 bytes per pixel; the size check after the read
  // confirms this.
  const std::size_t stride = std::size_t{w} * 4;

  if (!c.segment) c.segment = std::make_unique<ShmSegment>(xcb);
  c.segment->reserve(stride * h);
  xcb_generic_error_t* error = nullptr;
  // The protocol carries the position in signed and the size in unsigned 16-bit fields, hence the
  // casts. The mask ~0u requests every plane, and the image lands at offset 0 of the segment.
  ReplyPtr<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
      xcb,
      xcb_shm_get_image(xcb, root, static_cast<std::int16_t>(left), static_cast<std::int16_t>(top),
                        static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                        c.segment->id(), 0),
      &error));
  if (error) {
    const int code = error->error_code;
    std::free(error);
    throw ScreenError("the X server did not return the screen image (X error " + std::to_string(code) + ")");
  }
  // A null reply without an error, or a byte count other than stride * h, means the segment cannot
  // be read as the returned view describes.
  if (!reply || reply->size != stride * h) throw ScreenError("the X server returned an image of another size");
  // The pointer can dangle after the next grab, because a larger monitor makes reserve release and
  // replace the segment.
  return {c.segment->data(), w, h, stride};
}

}  // namespace zorvek::platform::x11
