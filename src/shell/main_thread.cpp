/*
 * Tells whether the caller runs on the thread that initialised this file's statics, and reports
 * main-thread uses from any other thread.
 */
#include "shell/main_thread.h"

#include "lib/log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace zorvek {

namespace {

// Set while the program starts, before any other thread exists.
const std::thread::id kMainThread = std::this_thread::get_id();

bool abort_when_broken() {
  // The variable is read once, on the first broken rule; only the exact value "abort" turns
  // aborting on.
  static const bool on = [] {
    const char* v = std::getenv("ZORVEK_THREAD_CHECK");
    return v && std::strcmp(v, "abort") == 0;
  }();
  return on;
}

}  // namespace

bool on_main_thread() { return std::this_thread::get_id() == kMainThread; }

void expect_main_thread(std::string_view what) {
  if (on_main_thread()) return;
  const std::string line = std::string(what) + " off the main thread";
  log::error(line);
  if (!abort_when_broken()) return;
  // Written straight to stderr and flushed, so the line survives the abort.
  std::fprintf(stderr, "main-thread rule broken: %s\n", line.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace zorvek
