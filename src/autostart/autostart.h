#pragma once
// Launch at login through an XDG autostart entry: a desktop file that the session starts when the
// user logs in. No GTK here, so the behaviour is tested directly.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zorvek {

// Raised when the entry cannot be written, read or removed; the text says which file and why.
class AutostartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Autostart {
 public:
  // `executable` is what the session starts; `entry` is the desktop file to manage.
  Autostart(std::string executable, std::filesystem::path entry);

  // Writes the entry (replacing an older one, so a moved executable is picked up).
  void enable();
  // Removes the entry; nothing to remove is not an error.
  void disable();
  // True while the entry exists and is not marked hidden (the desktop's own way of switching an
  // entry off without deleting it).
  bool is_enabled() const;

  const std::filesystem::path& entry() const { return entry_; }

 private:
  std::string executable_;
  std::filesystem::path entry_;
};

// $XDG_CONFIG_HOME/autostart/zorvek.desktop, or ~/.config/autostart/zorvek.desktop when that
// variable is unset, empty or relative; nullopt when neither it nor HOME gives a usable place.
std::optional<std::filesystem::path> default_autostart_entry();

// One argument of an Exec line, quoted so the launcher hands it over unchanged, and escaped as a
// desktop-file string value.
std::string desktop_exec_argument(std::string_view argument);

// The whole desktop file for `executable`.
std::string autostart_entry_text(std::string_view executable);

}  // namespace zorvek
