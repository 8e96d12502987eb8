#pragma once
// Routes each command call to its handler: looks the name up in the command table, reads the
// arguments in parameter order, and runs the handler at once (sync) or as a task (async).
#include "lib/command_table.h"
#include "lib/reply.h"
#include "lib/shared_types.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zorvek {

// The window a call came from, as the shell knows it from the sending view.
struct Caller {
  std::string window_label;
};

// Arguments that passed the table's checks; typed getters read them back.
class CommandArgs {
 public:
  explicit CommandArgs(Json args) : args_(std::move(args)) {}
  const Json& raw() const { return args_; }
  bool has(std::string_view key) const;  // present and not null

  std::string text(std::string_view key) const;
  std::optional<std::string> optional_text(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::int32_t i32(std::string_view key) const;
  std::uint32_t u32(std::string_view key) const;
  double f64(std::string_view key) const;
  std::vector<std::string> text_list(std::string_view key) const;
  Json json(std::string_view key) const;  // null when absent
  std::optional<VadConfig> vad_config(std::string_view key) const;
  ShortcutsConfig shortcuts_config(std::string_view key) const;
  SelectionCoords selection_coords(std::string_view key) const;
  std::vector<StorageItem> storage_items(std::string_view key) const;

 private:
  const Json& at(std::string_view key) const;
  Json args_;
};

using Handler = std::function<Reply(const CommandArgs&, const Caller&)>;
using Respond = std::function<void(Reply)>;

// Where async commands run. The shell gives a pool of worker threads; tests may run inline.
class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  virtual void post(std::function<void()> task) = 0;
};

// The argument-error text, e.g. "invalid args `step` for command `move_window`: command
// move_window missing required key step".
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason);
std::string not_found_text(std::string_view name);

// Checks every parameter of `entry` against `args`; the first failure's text, or nothing.
std::optional<std::string> check_args(const CommandEntry& entry, const Json& args);

class Dispatcher {
 public:
  explicit Dispatcher(TaskRunner& async) : async_(async) {}

  // Installs the handler of a table command. Commands without a handler answer that they are
  // not available yet.
  void bind(std::string_view name, Handler handler);

  // False when the name is not in the table: the caller then answers not_found_text(name).
  // Otherwise `respond` is called exactly once: before returning for sync commands, from a task
  // for async ones.
  bool dispatch(std::string_view name, Json args, Caller caller, Respond respond);

 private:
  TaskRunner& async_;
  std::map<std::string, Handler, std::less<>> handlers_;
};

}  // namespace zorvek
