/*
 * Writes levelled diagnostic lines to stderr, each stamped with the milliseconds since start-up,
 * and only when the line's level is at or below the threshold read once from the environment.
 */
#include "lib/log.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace zorvek::log {

namespace {

int configured_level() {
  // Read once, on first use. Names must match exactly; for example, "warn" gives 1, which enables
  // Error and Warn. An unset or unknown value gives -1, which no level reaches, so nothing is
  // logged.
  static const int level = [] {
    const char* v = std::getenv("ZORVEK_LOG");
    if (!v) return -1;
    const char* names[] = {"error", "warn", "info", "debug"};
    for (int i = 0; i < 4; ++i)
      if (std::strcmp(v, names[i]) == 0) return i;
    return -1;
  }();
  return level;
}

// Set during static initialisation, so the stamps count from program start.
const auto kStart = std::chrono::steady_clock::now();

}  // namespace

bool enabled(Level level) { return static_cast<int>(level) <= configured_level(); }

void write(Level level, std::string_view message) {
  if (!enabled(level)) return;
  static std::mutex mutex;
  static const char* names[] = {"ERROR", "WARN", "INFO", "DEBUG"};
  const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - kStart).count();
  // The time is taken before the lock, so a line can carry an earlier stamp than the line printed
  // just before it.
  std::lock_guard lock(mutex);
  std::fprintf(stderr, "[%9.1f ms] %s %.*s\n", ms, names[static_cast<int>(level)], static_cast<int>(message.size()),
               message.data());
}

}  // namespace zorvek::log
