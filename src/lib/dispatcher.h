#pragma once
// Routes each command call to its handler: looks the name up among the bound commands, checks
// the arguments in parameter order, and runs the handler at once (sync) or as a task (async).
#include "lib/command_decl.h"
#include "lib/reply.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zorvek {

// The window a call came from, as the shell knows it from the sending view.
struct Caller {
  std::string window_label;
};

// Arguments that passed their command's checks; typed getters read them back.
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

  // A feature's record, read with the reader its parameter was checked with (record_param<Read>).
  template <auto Read>
  auto record(std::string_view key) const {
    auto read = Read(at(key));
    if (!read.ok()) read_after_failed_check(read.error());
    return std::move(read.value());
  }
  template <auto Read>
  auto optional_record(std::string_view key) const -> std::optional<std::decay_t<decltype(Read(Json()).value())>> {
    if (!has(key)) return std::nullopt;
    return record<Read>(key);
  }

 private:
  const Json& at(std::string_view key) const;
  [[noreturn]] static void read_after_failed_check(const std::string& why);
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

// Checks every parameter of `decl` against `args`; the first failure's text, or nothing.
std::optional<std::string> check_args(const CommandDecl& decl, const Json& args);

class Dispatcher {
 public:
  explicit Dispatcher(TaskRunner& async) : async_(async) {}

  // Makes a command known with its handler. All binding happens during assembly, before the
  // first dispatch. Throws std::logic_error for a name bound before (the second would silently
  // replace the first) and for a custom parameter without its check.
  void bind(CommandDecl decl, Handler handler);

  // The bound command of that name (exact, case-sensitive), or nullptr.
  const CommandDecl* find(std::string_view name) const;
  // Every bound name, in sorted order.
  std::vector<std::string_view> names() const;

  // False when no command of that name is bound: the caller then answers not_found_text(name).
  // Otherwise `respond` is called exactly once: before returning for sync commands, from a task
  // for async ones.
  bool dispatch(std::string_view name, Json args, Caller caller, Respond respond);

 private:
  struct Bound {
    CommandDecl decl;
    Handler handler;
  };
  TaskRunner& async_;
  // Shared with the tasks in flight, which may outlive a dispatch's caller.
  std::map<std::string, std::shared_ptr<const Bound>, std::less<>> commands_;
};

}  // namespace zorvek
