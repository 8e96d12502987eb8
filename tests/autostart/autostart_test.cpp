#include "autostart/autostart.h"

#include <gtest/gtest.h>

#include <gio/gdesktopappinfo.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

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
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvVar() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// What the session starts for the program at `path`, with the program's icon.
AutostartLaunch program(std::string_view path) { return launch_of_executable(path, "com.zorvek.desktop"); }

TEST(Autostart, EnableWritesAnEntryThatDisableRemoves) {
  TempDir dir;
  const fs::path entry = dir.path() / "config" / "autostart" / "zorvek.desktop";
  Autostart autostart(program("/opt/zorvek/bin/zorvek"), entry);

  EXPECT_FALSE(autostart.is_enabled());
  autostart.enable();  // creates the missing folders too
  EXPECT_TRUE(autostart.is_enabled());
  EXPECT_EQ(read_file(entry),
            "[Desktop Entry]\nType=Application\nName=Zorvek\nComment=Desktop AI assistant\n"
            "Exec=\"/opt/zorvek/bin/zorvek\"\nTryExec=/opt/zorvek/bin/zorvek\nIcon=com.zorvek.desktop\n"
            "Terminal=false\n"
            "X-GNOME-Autostart-enabled=true\n");
  EXPECT_EQ(fs::status(entry).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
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
  Autostart(program("/old/zorvek"), entry).enable();
  Autostart(program("/new/zorvek"), entry).enable();
  const std::string text = read_file(entry);
  EXPECT_NE(text.find("Exec=\"/new/zorvek\"\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("/old/"), std::string::npos) << text;
}

TEST(Autostart, AnEntryMarkedHiddenCountsAsDisabled) {
  TempDir dir;
  const fs::path entry = dir.path() / "zorvek.desktop";
  Autostart autostart(program("/usr/bin/zorvek"), entry);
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
  Autostart blocked(program("/usr/bin/zorvek"), dir.path() / "autostart" / "zorvek.desktop");
  try {
    blocked.enable();
    FAIL() << "enable succeeded";
  } catch (const AutostartError& e) {
    EXPECT_NE(std::string(e.what()).find((dir.path() / "autostart").string()), std::string::npos) << e.what();
  }
  EXPECT_FALSE(blocked.is_enabled());

  // A folder where the entry should be cannot be removed as a file.
  fs::create_directories(dir.path() / "busy" / "zorvek.desktop" / "inner");
  Autostart busy(program("/usr/bin/zorvek"), dir.path() / "busy" / "zorvek.desktop");
  EXPECT_THROW(busy.disable(), AutostartError);

  EXPECT_THROW(Autostart(program(""), dir.path() / "x.desktop"), AutostartError);
  // A value that would end its line and start another key is refused.
  EXPECT_THROW(Autostart(AutostartLaunch{"zorvek\nHidden=true", "com.zorvek.desktop", "zorvek"},
                         dir.path() / "x.desktop"),
               AutostartError);
  EXPECT_THROW(Autostart(AutostartLaunch{"zorvek", "icon\rHidden=true", "zorvek"}, dir.path() / "x.desktop"),
               AutostartError);
  EXPECT_THROW(Autostart(AutostartLaunch{"zorvek", "icon", "zorvek\nHidden=true"}, dir.path() / "x.desktop"),
               AutostartError);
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

// The entry as a login session reads it: GIO loads it, starts exactly the program at that path,
// and skips the entry once the program is gone.
TEST(Autostart, TheSessionStartsTheProgramWhateverItsPathHoldsAndNothingOnceItIsGone) {
  TempDir dir;
  const fs::path out = dir.path() / "started";
  EnvVar where("ZORVEK_TEST_STARTED", out.c_str());
  for (const char* folder : {"plain", "a b", "100%", "50%=half", "it's", "say \"hi\"", "back\\slash", "$HOME", "`date`",
                             "%u %f", "tab\tand\nline"}) {
    SCOPED_TRACE(folder);
    const fs::path path = dir.path() / folder / "zor vek";
    fs::create_directories(path.parent_path());
    // It writes the path it was started by.
    std::ofstream(path) << "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\" > \"$ZORVEK_TEST_STARTED\"\n";
    fs::permissions(path, fs::perms::owner_all);
    const fs::path entry = dir.path() / "autostart" / "zorvek.desktop";
    Autostart(program(path.string()), entry).enable();

    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
    ASSERT_NE(info, nullptr) << read_file(entry);
    GPid pid = 0;
    GError* error = nullptr;
    const bool launched = g_desktop_app_info_launch_uris_as_manager(
        info, nullptr, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
        [](GDesktopAppInfo*, GPid started, gpointer data) { *static_cast<GPid*>(data) = started; }, &pid, &error);
    g_object_unref(info);
    ASSERT_TRUE(launched) << (error ? error->message : "");
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(read_file(out), path.string() + "|") << read_file(entry);
    fs::remove(out);

    fs::remove(path);
    info = g_desktop_app_info_new_from_filename(entry.c_str());
    EXPECT_EQ(info, nullptr) << "an entry whose program is gone starts nothing:\n" << read_file(entry);
    if (info) g_object_unref(info);
  }
}

// A desktop file is read as UTF-8 and holds no escape for other bytes, so a program whose path is
// not UTF-8 cannot be named in one: turning autostart on says so and writes nothing (an entry the
// session cannot read would start nothing at login), while turning it off still works.
TEST(Autostart, AProgramWhosePathIsNotUtf8IsRefusedAndNothingIsWritten) {
  TempDir dir;
  const fs::path entry = dir.path() / "autostart" / "zorvek.desktop";
  for (const char* folder : {"caf\xe9", "\xff\xfe", "cut \xe4\xb8", "overlong \xc0\xaf", "surrogate \xed\xa0\x80",
                             "past the last \xf4\x90\x80\x80"}) {
    SCOPED_TRACE(folder);
    Autostart(program("/usr/bin/zorvek"), entry).enable();
    const std::string before = read_file(entry);
    Autostart autostart(program((dir.path() / folder / "zorvek").string()), entry);
    try {
      autostart.enable();
      ADD_FAILURE() << "an entry was written:\n" << read_file(entry);
    } catch (const AutostartError& e) {
      EXPECT_STREQ(e.what(),
                   "The program to start is at a path that is not valid UTF-8, which an autostart entry cannot name");
    }
    EXPECT_EQ(read_file(entry), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(entry.parent_path()), fs::directory_iterator()), 1)
        << "no temporary file is left";
    EXPECT_NO_THROW(autostart.disable());
    EXPECT_FALSE(fs::exists(entry));
  }
}

TEST(Autostart, AnInstalledCopyIsStartedAsItsMenuEntryStartsIt) {
  TempDir dir;
  auto write = [&](const char* folder, const std::string& text) {
    fs::create_directories(dir.path() / folder / "applications");
    std::ofstream(dir.path() / folder / "applications" / "com.zorvek.desktop.desktop") << text;
  };
  write("user", "[Desktop Entry]\nName=Zorvek\n");  // no Exec: not a way to start it
  write("local",
        "[Desktop Entry]\nExec=\"/opt/my app/bin/zorvek\"\nTryExec=/opt/my app/bin/zorvek\nIcon=com.zorvek.desktop\n"
        "[Desktop Action quit]\nExec=other\nIcon=x\n");
  write("system", "[Desktop Entry]\nExec=/usr/bin/zorvek\nIcon=com.zorvek.desktop\n");
  const fs::path none = dir.path() / "none", user = dir.path() / "user", local = dir.path() / "local",
                 system = dir.path() / "system";

  // The first folder that holds the entry decides, as a menu would; the values are taken as they
  // stand (the Exec quoting included), and other groups' keys are not.
  auto found = installed_launch({none, local, system}, "com.zorvek.desktop.desktop");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->exec, "\"/opt/my app/bin/zorvek\"");
  EXPECT_EQ(found->icon, "com.zorvek.desktop");
  EXPECT_EQ(found->try_exec, "/opt/my app/bin/zorvek");
  EXPECT_EQ(installed_launch({system, local}, "com.zorvek.desktop.desktop")->exec, "/usr/bin/zorvek");
  EXPECT_FALSE(installed_launch({user, system}, "com.zorvek.desktop.desktop")) << "the first entry found has no Exec";
  EXPECT_FALSE(installed_launch({none}, "com.zorvek.desktop.desktop"));

  // Found through the user's data folder, then $XDG_DATA_DIRS (its relative entries ignored).
  {
    EnvVar home("XDG_DATA_HOME", none.c_str());
    EnvVar dirs("XDG_DATA_DIRS", ("relative/share:" + system.string() + ":" + local.string()).c_str());
    EXPECT_EQ(installed_launch("com.zorvek.desktop.desktop")->exec, "/usr/bin/zorvek");
  }
  {
    EnvVar home("XDG_DATA_HOME", local.c_str());
    EnvVar dirs("XDG_DATA_DIRS", system.c_str());
    EXPECT_EQ(installed_launch("com.zorvek.desktop.desktop")->exec, "\"/opt/my app/bin/zorvek\"");
  }

  // Written into the login entry unchanged.
  const fs::path entry = dir.path() / "autostart" / "zorvek.desktop";
  Autostart(*found, entry).enable();
  const std::string text = read_file(entry);
  EXPECT_NE(text.find("\nExec=\"/opt/my app/bin/zorvek\"\nTryExec=/opt/my app/bin/zorvek\nIcon=com.zorvek.desktop\n"),
            std::string::npos)
      << text;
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
  // Without a usable HOME (unset or relative), the home directory of the user's password entry.
  for (const char* home_value : {static_cast<const char*>(nullptr), "relative/home"}) {
    EnvVar xdg("XDG_CONFIG_HOME", nullptr);
    EnvVar home("HOME", home_value);
    const passwd* pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(default_autostart_entry(), fs::path(pw->pw_dir) / ".config/autostart/zorvek.desktop")
        << (home_value ? home_value : "(unset)");
  }
}

// Links planted where the entry is written never make enable write through them: the
// temporary file is a new one of an unguessable name, and the rename replaces a link at the
// entry's own name instead of writing to its target.
TEST(Autostart, EnableNeverWritesThroughPlantedLinks) {
  struct Case {
    const char* what;
    std::vector<std::string> links;  // names in the autostart folder, each linked to the victim
  } cases[] = {
      {"at the old predictable temporary names",
       {"zorvek.desktop.tmp-" + std::to_string(::getpid()), "zorvek.desktop.tmp", "zorvek.desktop.XXXXXX"}},
      {"at the entry itself", {"zorvek.desktop"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path victim = dir.path() / "victim";
    std::ofstream(victim) << "keep me";
    fs::permissions(victim, fs::perms(0644));
    const fs::path folder = dir.path() / "autostart";
    fs::create_directories(folder);
    for (const auto& name : c.links) fs::create_symlink(victim, folder / name);

    Autostart autostart(program("/usr/bin/zorvek"), folder / "zorvek.desktop");
    autostart.enable();

    EXPECT_EQ(read_file(victim), "keep me");
    EXPECT_EQ(fs::status(victim).permissions() & fs::perms::all, fs::perms(0644));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "zorvek.desktop")));
    EXPECT_TRUE(autostart.is_enabled());
    // Only the entry and the planted links: no temporary file left behind.
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
      ++files;
      if (e.path().filename() != "zorvek.desktop") {
        EXPECT_TRUE(fs::is_symlink(e.symlink_status())) << e.path();
      }
    }
    EXPECT_EQ(files, c.links.size() + (c.links == std::vector<std::string>{"zorvek.desktop"} ? 0 : 1));
  }
}

}  // namespace
}  // namespace zorvek
