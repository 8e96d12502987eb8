#include "shell/autostart/autostart.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace zorvek {
namespace {
namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A fresh directory per test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "zorvek-autostart-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, ec);
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Sets or unsets an environment variable for one test and puts the old value back.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1); else unsetenv(name);
  }
  ~EnvVar() {
    if (old_) setenv(name_, old_->c_str(), 1); else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Autostart, EnableWritesAnEntryThatDisableRemoves) {
  TempDir dir;
  const fs::path entry = dir.path() / "config" / "autostart" / "zorvek.desktop";
  Autostart autostart("/opt/zorvek/bin/zorvek", entry);

  EXPECT_FALSE(autostart.is_enabled());
  autostart.enable();  // creates the missing folders too
  EXPECT_TRUE(autostart.is_enabled());
  EXPECT_EQ(read_file(entry),
            "[Desktop Entry]\nType=Application\nName=Zorvek\nComment=Desktop AI assistant\n"
            "Exec=\"/opt/zorvek/bin/zorvek\"\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
  EXPECT_EQ(fs::status(entry).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // Nothing left over from the atomic write.
  EXPECT_EQ(std::distance(fs::directory_iterator(entry.parent_path()), fs::directory_iterator()), 1);

  autostart.disable();
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_FALSE(autostart.is_enabled());
  EXPECT_NO_THROW(autostart.disable()) << "disabling twice is not an error";
}

TEST(Autostart, EnableReplacesAnOlderEntry) {
  TempDir dir;
  const fs::path entry = dir.path() / "zorvek.desktop";
  Autostart("/old/zorvek", entry).enable();
  Autostart("/new/zorvek", entry).enable();
  const std::string text = read_file(entry);
  EXPECT_NE(text.find("Exec=\"/new/zorvek\"\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("/old/"), std::string::npos) << text;
}

TEST(Autostart, AnEntryMarkedHiddenCountsAsDisabled) {
  TempDir dir;
  const fs::path entry = dir.path() / "zorvek.desktop";
  Autostart autostart("/usr/bin/zorvek", entry);
  struct Case {
    const char* text;
    bool enabled;
  };
  for (const Case& c : {
           Case{"[Desktop Entry]\nExec=zorvek\nHidden=true\n", false},
           Case{"[Desktop Entry]\nExec=zorvek\nHidden = true\n", false},
           Case{"[Desktop Entry]\nExec=zorvek\nHidden=false\n", true},
           // A key of another group does not switch the entry off.
           Case{"[Desktop Entry]\nExec=zorvek\n[Desktop Action x]\nHidden=true\n", true},
       }) {
    std::ofstream(entry) << c.text;
    EXPECT_EQ(autostart.is_enabled(), c.enabled) << c.text;
  }
}

TEST(Autostart, FailuresNameTheFile) {
  TempDir dir;
  // A plain file where the autostart folder should be: neither the folder nor the entry can be made.
  std::ofstream(dir.path() / "autostart") << "not a folder";
  Autostart blocked("/usr/bin/zorvek", dir.path() / "autostart" / "zorvek.desktop");
  try {
    blocked.enable();
    FAIL() << "enable succeeded";
  } catch (const AutostartError& e) {
    EXPECT_NE(std::string(e.what()).find((dir.path() / "autostart").string()), std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(blocked.is_enabled());

  // A folder where the entry should be cannot be removed as a file.
  fs::create_directories(dir.path() / "busy" / "zorvek.desktop" / "inner");
  Autostart busy("/usr/bin/zorvek", dir.path() / "busy" / "zorvek.desktop");
  EXPECT_THROW(busy.disable(), AutostartError);

  EXPECT_THROW(Autostart("", dir.path() / "x.desktop"), AutostartError);
}

TEST(Autostart, ExecArgumentIsQuotedAndEscaped) {
  struct Case {
    const char* path;
    const char* expected;  // as it stands in the file
  };
  for (const Case& c : {
           Case{"/usr/bin/zorvek", R"("/usr/bin/zorvek")"},
           Case{"/home/a b/zorvek", R"("/home/a b/zorvek")"},
           Case{"/opt/100%/zorvek", R"("/opt/100%%/zorvek")"},
           Case{"/opt/$HOME/z", R"("/opt/\\$HOME/z")"},
           Case{"/opt/\"q\"/z", R"("/opt/\\"q\\"/z")"},
           Case{"/opt/`x`/z", R"("/opt/\\`x\\`/z")"},
           Case{"/opt/back\\slash", R"("/opt/back\\\\slash")"},
           Case{"/opt/it's/z", R"("/opt/it's/z")"},
           Case{"/opt/new\nline", R"("/opt/new\nline")"},
       }) {
    EXPECT_EQ(desktop_exec_argument(c.path), c.expected) << c.path;
  }
}

TEST(Autostart, DefaultEntryFollowsXdgConfigHome) {
  {
    EnvVar xdg("XDG_CONFIG_HOME", "/xdg/config");
    EnvVar home("HOME", "/home/u");
    EXPECT_EQ(default_autostart_entry(), fs::path("/xdg/config/autostart/zorvek.desktop"));
  }
  for (const char* xdg_value : {static_cast<const char*>(nullptr), "", "relative/config"}) {
    EnvVar xdg("XDG_CONFIG_HOME", xdg_value);
    EnvVar home("HOME", "/home/u");
    EXPECT_EQ(default_autostart_entry(), fs::path("/home/u/.config/autostart/zorvek.desktop"))
        << (xdg_value ? xdg_value : "(unset)");
  }
  {
    EnvVar xdg("XDG_CONFIG_HOME", nullptr);
    EnvVar home("HOME", nullptr);
    EXPECT_EQ(default_autostart_entry(), std::nullopt);
  }
}

}  // namespace
}  // namespace zorvek
