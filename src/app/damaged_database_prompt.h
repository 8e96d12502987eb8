#pragma once
// Start-up found the database damaged: the user decides between keeping the file aside under
// its dated name and starting with a new database, or quitting.
#include "db/damaged_database.h"

#include <string>

namespace zorvek {

// The dialog's words for `damaged`.
std::string damaged_database_message(const sql::DamagedDatabase& damaged);

// Asks the user; true to keep the file aside and go on. Quitting ends the process here with the
// error on standard error and exit status 1, as any start-up failure does, and without a second
// dialog. With no display to ask on, nothing is moved: start-up stops with the error.
bool keep_damaged_database_aside(const sql::DamagedDatabase& damaged);

}  // namespace zorvek
