/*
 * Builds the damaged-database dialog's text from the file's path, SQLite's complaint and the name
 * the file would be kept under, then asks the user at start-up. Choosing to quit never returns to
 * the caller.
 */
#include "app/damaged_database_prompt.h"

#include "shell/error_dialog.h"

#include <cstdio>
#include <cstdlib>

namespace zorvek {

std::string damaged_database_message(const sql::DamagedDatabase& damaged) {
  return "Zorvek keeps your conversations and system prompts in " + damaged.file.string() +
         ", and SQLite cannot read that file: " + damaged.damage +
         ".\n\nZorvek can keep the damaged file beside it as " + damaged.kept.filename().string() +
         " (nothing in it is deleted) and start with a new, empty database. Or quit, and repair or restore the "
         "file yourself.";
}

bool keep_damaged_database_aside(const sql::DamagedDatabase& damaged) {
  const bool keep = ask_at_startup({"Zorvek's database is damaged", "Zorvek's database is damaged",
                                    damaged_database_message(damaged), "Quit", "Keep It and Start Afresh"});
  if (keep) return true;
  std::fprintf(stderr, "error while running the application: %s\n", damaged.error.c_str());
  // std::_Exit runs no atexit handlers or destructors and does not flush, so every open stream is
  // flushed first.
  std::fflush(nullptr);
  std::_Exit(1);
}

}  // namespace zorvek
