/*
 * The constructor must finish before anything uses audio: it writes the startup script, saves and
 * then overrides four environment variables, spawns pulseaudio in the foreground with its output
 * in server.log, and polls pactl until the server answers, storing the result for ready(). The
 * destructor undoes this: it terminates and reaps the server, deletes the temp directory and
 * restores or unsets each saved variable. run and wait_until are shared helpers, and
 * recorded_sources joins two pactl listings to name the source behind each native-protocol
 * recording stream.
 */
#pragma once
// A private PulseAudio server for one test: its own temp dir (HOME, runtime dir, socket), a null
// sink "test_out" (48 kHz) as default output, a second null sink "other_out" and a microphone
// "test_mic" remapped from it. PULSE_SERVER points this process and its children at it.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <vector>
#include <string>
#include <thread>

// The environment passed to posix_spawnp, read after the setenv calls so the server starts with
// the new HOME and runtime paths.
extern char** environ;

namespace zorvek::speaker::testing {

// status stays -1 when popen fails or the command does not exit normally.
struct CommandOutput {
  int status = -1;
  std::string text;
};

// Runs a shell command line made of fixed words and temp paths; its standard output.
inline CommandOutput run(const std::string& command) {
  CommandOutput out;
  // Standard error is discarded so text holds standard output only.
  FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
  if (p == nullptr) return out;
  std::array<char, 4096> buf;
  while (std::size_t n = fread(buf.data(), 1, buf.size(), p)) out.text.append(buf.data(), n);
  const int rc = pclose(p);
  out.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

class PulseServer {
 public:
  PulseServer() {
    // mkdtemp replaces the X's in place, so the template must be a writable array.
    char tmpl[] = "/tmp/zorvek-pulse-XXXXXX";
    dir_ = mkdtemp(tmpl);  // mode 700, as the runtime dir must be
    const std::string socket = dir_ + "/native";
    std::ofstream(dir_ + "/default.pa")
        << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket << "\n"
        << "load-module module-null-sink sink_name=test_out rate=48000 sink_properties=device.description=Test_Output\n"
        << "load-module module-null-sink sink_name=other_out rate=48000 sink_properties=device.description=Other_Output\n"
        << "load-module module-remap-source source_name=test_mic master=other_out.monitor "
           "source_properties=device.description=Test_Microphone\n"
        << "set-default-sink test_out\n"
        << "set-default-source test_mic\n";
    // Saved before being overwritten; nullopt marks a variable that was unset, so the destructor
    // unsets it instead of setting it empty.
    for (const char* name : {"HOME", "XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH", "PULSE_SERVER"}) {
      const char* old = getenv(name);
      saved_env_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    for (const char* name : {"HOME", "XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH"}) setenv(name, dir_.c_str(), 1);
    setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);

    const std::string log = dir_ + "/server.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The log is opened as fd 1 first and then duplicated onto fd 2, so both outputs of the server
    // land in server.log.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const std::string conf = dir_ + "/default.pa";
    // -n skips the default script and -F loads ours; --daemonize=no keeps the server as this child
    // so pid_ can be killed and reaped.
    const char* argv[] = {"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "-n", "-F",
                          conf.c_str(), nullptr};
    // On spawn failure pid_ is -1, so ready() is false and the destructor sends no signal.
    if (posix_spawnp(&pid_, "pulseaudio", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ready_ = pid_ > 0 && wait_until([] { return run("pactl info").status == 0; });
  }
  ~PulseServer() {
    if (pid_ > 0) {
      // SIGTERM and then waitpid, so no zombie is left before the directory is removed.
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::filesystem::remove_all(dir_, ignored);
    for (const auto& [name, value] : saved_env_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }
  bool ready() const { return ready_; }
  const std::string& dir() const { return dir_; }

  template <class Condition>
  static bool wait_until(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  // The sources that clients' recording streams read from (not the server's own modules).
  static std::vector<std::string> recorded_sources() {
    // Filled first so each source-output line can be mapped from its source index to a name.
    std::map<std::string, std::string> sources;  // index → name
    std::istringstream lines(run("pactl list short sources").text);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream f(line);
      std::string index, name;
      f >> index >> name;
      sources[index] = name;
    }
    std::vector<std::string> out;
    std::istringstream outputs(run("pactl list short source-outputs").text);
    for (std::string line; std::getline(outputs, line);) {
      std::istringstream f(line);
      std::string index, source, client, driver;
      f >> index >> source >> client >> driver;
      // operator[] yields an empty name for an index missing from the sources listing.
      if (driver == "protocol-native.c") out.push_back(sources[source]);
    }
    return out;
  }

 private:
  std::string dir_;
  pid_t pid_ = -1;
  bool ready_ = false;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

}  // namespace zorvek::speaker::testing
