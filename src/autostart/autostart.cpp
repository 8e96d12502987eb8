#include "autostart/autostart.h"

#include "lib/text.h"
#include "lib/utf8.h"
#include "lib/xdg_dirs.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace zorvek {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kEntryName = "zorvek.desktop";
// What the entry's lines are trimmed of; a line's own end is already gone.
constexpr std::string_view kEntrySpace = " \t\r";

// Calls `visit(key, value)` for each entry of a desktop file's main group, both trimmed.
template <class Visit>
void read_main_group(std::istream& in, Visit&& visit) {
  std::string line;
  bool in_main_group = false;
  while (std::getline(in, line)) {
    const std::string_view t = trim(line, kEntrySpace);
    if (t.starts_with('[')) {
      in_main_group = t == "[Desktop Entry]";
      continue;
    }
    const auto eq = t.find('=');
    if (!in_main_group || eq == std::string::npos) continue;
    visit(trim(t.substr(0, eq), kEntrySpace), trim(t.substr(eq + 1), kEntrySpace));
  }
}

// A text escaped as a desktop-file string value.
std::string desktop_string_value(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '\\': escaped += "\\\\"; break;
      case '\n': escaped += "\\n"; break;
      case '\t': escaped += "\\t"; break;
      case '\r': escaped += "\\r"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

}  // namespace

std::optional<fs::path> default_autostart_entry() {
  const fs::path config = xdg::config_home();
  if (config.empty()) return std::nullopt;
  return config / "autostart" / kEntryName;
}

std::string desktop_exec_argument(std::string_view argument) {
  // The Exec quoting rules: inside double quotes, ", `, $ and \ take a backslash; a literal % must
  // be doubled or it reads as a field code. Then the string-value escapes, on top of the quoting.
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return desktop_string_value(quoted);
}

namespace {

// An Exec line that starts the program at `executable` with no arguments.
std::string desktop_exec_line(std::string_view executable) {
  if (executable.find('%') == std::string_view::npos) return desktop_exec_argument(executable);
  // GLib looks for the program named first in Exec before it expands the field codes, so it would
  // look for a name holding "%%", find none and refuse the whole entry. Such a program is started
  // by the shell instead, its path an argument (env would take a path holding "=" for a variable).
  return "/bin/sh -c " + desktop_exec_argument("exec \"$0\"") + " " + desktop_exec_argument(executable);
}

}  // namespace

AutostartLaunch launch_of_executable(std::string_view executable, std::string_view icon) {
  if (executable.empty()) return {{}, std::string(icon), {}};
  return {desktop_exec_line(executable), std::string(icon), desktop_string_value(executable)};
}

std::optional<AutostartLaunch> installed_launch(const std::vector<fs::path>& data_dirs, std::string_view desktop_file) {
  for (const auto& dir : data_dirs) {
    std::ifstream in(dir / "applications" / desktop_file);
    if (!in) continue;
    // The first entry found is the one menus show, whatever it holds.
    AutostartLaunch launch;
    read_main_group(in, [&](std::string_view key, std::string_view value) {
      if (key == "Exec") launch.exec = value;
      if (key == "Icon") launch.icon = value;
      if (key == "TryExec") launch.try_exec = value;
    });
    if (launch.exec.empty()) return std::nullopt;
    return launch;
  }
  return std::nullopt;
}

std::optional<AutostartLaunch> installed_launch(std::string_view desktop_file) {
  std::vector<fs::path> dirs;
  if (fs::path home = xdg::data_home(); !home.empty()) dirs.push_back(home);
  for (auto& d : xdg::data_dirs()) dirs.push_back(std::move(d));
  return installed_launch(dirs, desktop_file);
}

std::string autostart_entry_text(const AutostartLaunch& launch) {
  std::string text;
  text += "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Name=Zorvek\n";
  text += "Comment=Desktop AI assistant\n";
  text += "Exec=" + launch.exec + "\n";
  // An entry left behind once the program is gone starts nothing.
  if (!launch.try_exec.empty()) text += "TryExec=" + launch.try_exec + "\n";
  if (!launch.icon.empty()) text += "Icon=" + launch.icon + "\n";
  text += "Terminal=false\n";
  text += "X-GNOME-Autostart-enabled=true\n";
  return text;
}

Autostart::Autostart(AutostartLaunch launch, fs::path entry) : launch_(std::move(launch)), entry_(std::move(entry)) {
  if (launch_.exec.empty()) throw AutostartError("Autostart needs the program to start");
  // Each value is one line of the entry.
  for (const std::string* value : {&launch_.exec, &launch_.icon, &launch_.try_exec})
    if (value->find_first_of(std::string_view("\0\n\r", 3)) != std::string::npos)
      throw AutostartError("The program to start holds a line break or a NUL character");
}

void Autostart::enable() {
  // The session reads the entry as UTF-8 and skips one that is not (GLib then finds no Exec); no
  // escape of a desktop file stands for a byte of another encoding. Turning it off still works.
  for (const std::string* value : {&launch_.exec, &launch_.icon, &launch_.try_exec})
    if (!utf8::is_valid(*value))
      throw AutostartError(
          "The program to start is at a path that is not valid UTF-8, which an autostart entry "
          "cannot name");
  std::error_code ec;
  const fs::path dir = entry_.parent_path();
  fs::create_directories(dir, ec);
  if (ec) throw AutostartError("Cannot create " + dir.string() + ": " + ec.message());

  // Write beside the entry and rename over it, so a crash never leaves half a file that the
  // session would try to start. mkstemp creates a new file of an unguessable name (O_EXCL, so
  // nothing planted there in advance, a link included, is ever opened), owner-only.
  std::string temp = entry_.string() + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) throw AutostartError("Cannot write " + temp + ": " + std::strerror(errno));
  const std::string text = autostart_entry_text(launch_);
  int error = 0;
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      error = n < 0 ? errno : EIO;
      break;
    }
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    fs::remove(temp, ec);
    throw AutostartError("Cannot write " + temp + ": " + std::strerror(error));
  }
  fs::rename(temp, entry_, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    throw AutostartError("Cannot write " + entry_.string() + ": " + ec.message());
  }
}

void Autostart::disable() {
  std::error_code ec;
  fs::remove(entry_, ec);
  if (ec) throw AutostartError("Cannot remove " + entry_.string() + ": " + ec.message());
}

bool Autostart::is_enabled() const {
  std::error_code ec;
  if (!fs::is_regular_file(entry_, ec)) return false;
  std::ifstream in(entry_);
  if (!in) throw AutostartError("Cannot read " + entry_.string());
  bool hidden = false;
  read_main_group(in,
                  [&](std::string_view key, std::string_view value) { hidden |= key == "Hidden" && value == "true"; });
  return !hidden;
}

}  // namespace zorvek
