/*
 * Starts a private X server (Xvfb, or Xorg with the dummy driver) as a child process in a fresh
 * temporary directory. start forks and execs it with -displayfd, then reads the display number the
 * server writes to a pipe once it accepts connections. The XServer object owns the child and the
 * directory, so throwing or destroying it kills the server and deletes its files. paint_root fills
 * the root window with a colour function and waits until the server has applied it.
 */
#include "capture/x_server.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zorvek::testing {

namespace {

// Upper bound on the time to wait for the server to report its display number before giving up.
constexpr auto kStartLimit = std::chrono::seconds(20);

std::string make_temp_dir() {
  // mkdtemp replaces the six trailing X's in place, so the pattern string becomes the created
  // directory's path.
  std::string pattern = (std::filesystem::temp_directory_path() / "zorvek-x-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

// The dummy driver's config: a virtual screen large enough for two monitors side by side.
constexpr const char* kDummyConfig = R"(Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoAddGPU" "false"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 6400 2160
  EndSubSection
EndSection
)";

}  // namespace

XServer XServer::start(const std::vector<std::string>& args, std::string dir) {
  // Because the object exists before the fork, any later throw runs its destructor, which stops a
  // started child and removes the directory.
  XServer server(-1, "", std::move(dir));  // owns the directory from here on
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> argv = args;
  // Tells the server to write its display number to descriptor 3, which the child sets up from the
  // pipe's write end.
  argv.insert(argv.end(), {"-displayfd", "3"});
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  const std::string log = server.dir_ + "/server.log";
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // The server goes down with the test even when the test dies without cleaning up.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // A parent that died before prctl would not send the signal, so the child gives up if it has
    // already been reparented.
    if (getppid() != parent) _exit(127);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // dup2 leaves the new descriptors without O_CLOEXEC, so 1, 2 and 3 survive execvp while the
    // original pipe and log descriptors close.
    if (out < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0 || dup2(fds[1], 3) < 0) _exit(127);
    execvp(cargv[0], cargv.data());
    _exit(127);
  }
  // Closing the parent's copy of the write end lets read return 0 once the server exits, instead
  // of waiting for the deadline.
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    throw std::runtime_error("cannot start " + argv[0]);
  }
  server.pid_ = pid;

  // The server writes its display number once it accepts connections.
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  while (number.empty() || number.back() != '\n') {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                            std::chrono::steady_clock::now());
    pollfd p{fds[0], POLLIN, 0};
    // Each poll waits only for the time left before the deadline, so several partial reads share
    // the same 20 seconds.
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[32];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  if (number.empty() || number.back() != '\n') throw std::runtime_error(argv[0] + " did not start; see " + log);
  number.pop_back();
  // For example, "5\n" from the server becomes ":5".
  server.display_ = ":" + number;
  return server;
}

XServer XServer::xvfb(std::uint32_t width, std::uint32_t height, bool own_shared_memory) {
  const std::string geometry = std::to_string(width) + "x" + std::to_string(height) + "x24";
  std::vector<std::string> argv = {"Xvfb", "-screen", "0", geometry, "-nolisten", "tcp", "-noreset"};
  // In an IPC namespace of its own the server cannot see our segments, like a remote one.
  if (own_shared_memory) argv.insert(argv.begin(), {"unshare", "--ipc"});
  return start(argv, make_temp_dir());
}

XServer XServer::xorg_dummy() {
  std::string dir = make_temp_dir();
  std::ofstream(dir + "/xorg.conf") << kDummyConfig;
  return start({"Xorg", "-config", dir + "/xorg.conf", "-logfile", dir + "/xorg.log", "-noreset", "-nolisten", "tcp",
                "-novtswitch", "-sharevts"},
               dir);
}

XServer::XServer(XServer&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), display_(std::move(other.display_)), dir_(std::move(other.dir_)) {}

XServer::~XServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    // Reaps the child so no zombie is left behind.
    waitpid(pid_, &status, 0);
  }
  if (!dir_.empty()) {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(dir_, ignored);
  }
}

bool XServer::run(const std::string& command) const {
  // The braces make the redirection cover the whole command, including any && chain.
  return std::system(("export DISPLAY=" + display_ + "; { " + command + "; } >/dev/null 2>&1").c_str()) == 0;
}

void paint_root(const std::string& display, const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& colour) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) throw std::runtime_error("cannot open " + display);
  Screen* s = DefaultScreenOfDisplay(dpy);
  const auto w = static_cast<std::uint32_t>(WidthOfScreen(s));
  const auto h = static_cast<std::uint32_t>(HeightOfScreen(s));
  Window root = RootWindowOfScreen(s);
  Pixmap pixmap = XCreatePixmap(dpy, root, w, h, DefaultDepthOfScreen(s));
  // A null data pointer and zero bytes_per_line let Xlib compute the row size, with rows padded to
  // 32 bits; the buffer is allocated right after that.
  XImage* img = XCreateImage(dpy, DefaultVisualOfScreen(s), DefaultDepthOfScreen(s), ZPixmap, 0, nullptr, w, h, 32, 0);
  img->data = static_cast<char*>(std::malloc(static_cast<std::size_t>(img->bytes_per_line) * h));
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) XPutPixel(img, static_cast<int>(x), static_cast<int>(y), colour(x, y));
  GC gc = XCreateGC(dpy, pixmap, 0, nullptr);
  XPutImage(dpy, pixmap, gc, img, 0, 0, 0, 0, w, h);
  // The root window keeps the pixmap as its background, so the pixmap can be freed right after
  // this.
  XSetWindowBackgroundPixmap(dpy, root, pixmap);
  XClearWindow(dpy, root);
  // Waits until the server has processed the clear, so a capture taken afterwards sees the new
  // picture.
  XSync(dpy, False);
  XFreeGC(dpy, gc);
  XFreePixmap(dpy, pixmap);
  // Also frees the malloc'd pixel data.
  XDestroyImage(img);
  XCloseDisplay(dpy);
}

}  // namespace zorvek::testing
