#pragma once
// The main thread: the one that started the program and runs GTK's loop, and the only one on
// which GTK, WebKit and JSC objects are created, used and released. A worker that finishes a
// command hands plain data over and holds no such object.
#include <string_view>

namespace zorvek {

bool on_main_thread();

// Called where such an object is used or given up. Off the main thread the broken rule is logged
// as an error; with ZORVEK_THREAD_CHECK=abort in the environment (the end-to-end tests set it) the
// program then ends at once, so that a release off the main thread that happens to go well this
// time still fails the run.
void expect_main_thread(std::string_view what);

}  // namespace zorvek
