#pragma once
// The levelled diagnostic logger. Quiet unless ZORVEK_LOG names a level (error, warn, info,
// debug); the fixed lines the program must print go to stdout/stderr directly, not through here.
// Never log a secret.
#include <string_view>

namespace zorvek::log {

enum class Level { Error = 0, Warn = 1, Info = 2, Debug = 3 };

bool enabled(Level level);
void write(Level level, std::string_view message);

inline void error(std::string_view m) { write(Level::Error, m); }
inline void warn(std::string_view m) { write(Level::Warn, m); }
inline void info(std::string_view m) { write(Level::Info, m); }
inline void debug(std::string_view m) { write(Level::Debug, m); }

}  // namespace zorvek::log
