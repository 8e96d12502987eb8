#pragma once
// Launch at login through an XDG autostart entry: a desktop file that the session starts when the
// user logs in. No GTK here, so the behaviour is tested directly.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zorvek {

// Raised when the entry cannot be written, read or removed; the text says which file and why.
class AutostartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the login session starts, as the Exec, Icon and TryExec values stand in a desktop file.
// TryExec names the program whose absence makes the session skip the entry (none when empty).
struct AutostartLaunch {
  std::string exec;
  std::string icon;
  std::string try_exec;
};

// The program at `executable`: quoted for an Exec line, and as the TryExec.
AutostartLaunch launch_of_executable(std::string_view executable, std::string_view icon);

// An installed copy's launch: the Exec and Icon, as they stand, of the desktop entry named
// `desktop_file` (such as "com.zorvek.desktop.desktop") in the first of `data_dirs` whose
// applications folder holds it, with its TryExec. Nullopt when none does or the entry has no Exec.
std::optional<AutostartLaunch> installed_launch(const std::vector<std::filesystem::path>& data_dirs,
                                                std::string_view desktop_file);
// The same, in the user's data folder and then the system's, in the order menus look them up.
std::optional<AutostartLaunch> installed_launch(std::string_view desktop_file);

class Autostart {
 public:
  // `launch` is what the session starts; `entry` is the desktop file to manage.
  Autostart(AutostartLaunch launch, std::filesystem::path entry);

  // Writes the entry (replacing an older one, so a moved executable is picked up).
  void enable();
  // Removes the entry; nothing to remove is not an error.
  void disable();
  // True while the entry exists and is not marked hidden (the desktop's own way of switching an
  // entry off without deleting it).
  bool is_enabled() const;

  const std::filesystem::path& entry() const { return entry_; }

 private:
  AutostartLaunch launch_;
  std::filesystem::path entry_;
};

// $XDG_CONFIG_HOME/autostart/zorvek.desktop, or ~/.config/autostart/zorvek.desktop when that
// variable is unset, empty or relative; nullopt when neither it nor HOME gives a usable place.
std::optional<std::filesystem::path> default_autostart_entry();

// One argument of an Exec line, quoted so the launcher hands it over unchanged, and escaped as a
// desktop-file string value.
std::string desktop_exec_argument(std::string_view argument);

// The whole desktop file for `launch`.
std::string autostart_entry_text(const AutostartLaunch& launch);

}  // namespace zorvek
