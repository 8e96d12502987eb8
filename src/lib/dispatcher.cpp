/*
 * Checks a command's arguments against its declaration and runs its handler. bind fills a
 * name-keyed map during assembly. dispatch looks a name up, then builds one closure holding the
 * bound command, the arguments and the reply callback, and runs it on the calling thread or hands
 * it to the task runner. Inside the closure the arguments are checked first, and the handler runs
 * only when every one fits. That order is why the CommandArgs getters treat a failed read as a
 * programming error and throw.
 */
#include "lib/dispatcher.h"

#include <stdexcept>

namespace zorvek {

namespace {

// Maps a parameter's type to its json_read reader and keeps only the refusal text; AnyJson accepts
// any value, and Custom defers to the parameter's own check.
std::optional<std::string> check_value(const Param& p, const Json& v) {
  auto err = [](const auto& r) -> std::optional<std::string> {
    if (r.ok()) return std::nullopt;
    return r.error();
  };
  switch (p.type) {
    case ParamType::Text: return err(json_read::string(v));
    case ParamType::Bool: return err(json_read::boolean(v));
    case ParamType::I32: return err(json_read::i32(v));
    case ParamType::U32: return err(json_read::u32(v));
    case ParamType::F64: return err(json_read::f64(v));
    case ParamType::TextList: return err(json_read::string_list(v));
    case ParamType::AnyJson: return std::nullopt;
    case ParamType::Custom: return p.check(v);
  }
  return std::nullopt;
}

[[noreturn]] void unchecked(const std::string& why) {
  throw std::logic_error("argument read after its check failed: " + why);
}

// Unwraps a read that the argument check has already passed; a failure here means a handler read a
// key its declaration does not check, or read it as another type, and it surfaces as
// std::logic_error.
template <class R>
auto must(const R& r) {
  if (!r.ok()) unchecked(r.error());
  return r.value();
}

}  // namespace

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

std::string not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

std::optional<std::string> check_args(const CommandDecl& decl, const Json& args) {
  for (const Param& p : decl.params) {
    const Json* value = nullptr;
    if (args.is_object()) {
      auto it = args.find(p.key);
      if (it != args.end()) value = &*it;
    }
    // A missing key, or a null under an optional one, is a gap; when args is not an object, every
    // key is missing. A null under a required key is not a gap: it goes on to the type check, so a
    // Text key gives "invalid type: null, expected a string".
    if (value == nullptr || (p.optional && value->is_null())) {
      if (p.optional) continue;
      return invalid_args_text(p.key, decl.name,
                               "command " + std::string(decl.name) + " missing required key " + std::string(p.key));
    }
    if (auto why = check_value(p, *value)) return invalid_args_text(p.key, decl.name, *why);
  }
  return std::nullopt;
}

void Dispatcher::bind(CommandDecl decl, Handler handler) {
  // Both checks run before the map is touched, so a bind that throws leaves the bound commands as
  // they were.
  for (const Param& p : decl.params)
    if (p.type == ParamType::Custom && p.check == nullptr)
      throw std::logic_error("parameter " + std::string(p.key) + " of " + std::string(decl.name) + " has no check");
  std::string name(decl.name);
  if (commands_.contains(name)) throw std::logic_error("command " + name + " is bound twice");
  commands_.emplace(std::move(name), std::make_shared<const Bound>(Bound{std::move(decl), std::move(handler)}));
}

const CommandDecl* Dispatcher::find(std::string_view name) const {
  // The map's std::less<> lets a std::string_view be looked up without building a std::string.
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second->decl;
}

std::vector<std::string_view> Dispatcher::names() const {
  std::vector<std::string_view> out;
  out.reserve(commands_.size());
  for (const auto& [name, bound] : commands_) out.push_back(name);
  return out;
}

bool Dispatcher::dispatch(std::string_view name, Json args, Caller caller, Respond respond) {
  auto it = commands_.find(name);
  if (it == commands_.end()) return false;
  // The shared_ptr copy keeps the declaration and handler alive inside the closure for as long as
  // a queued task holds it.
  std::shared_ptr<const Bound> bound = it->second;
  const Mode mode = bound->decl.mode;
  auto run = [bound = std::move(bound), args = std::move(args), caller = std::move(caller),
              respond = std::move(respond)]() {
    const CommandDecl& decl = bound->decl;
    // The check runs inside the closure, so for an async command it runs on the task runner's
    // thread; a refusal is still delivered as the one reply.
    if (auto why = check_args(decl, args)) return respond(Reply::failure(*why));
    Reply reply = Reply::failure("");
    try {
      // A non-object args becomes an empty object, so the getters' lookups always search an
      // object.
      reply = bound->handler(CommandArgs(args.is_object() ? args : Json::object()), caller);
    } catch (const std::exception& e) {
      // A handler must not let a failure escape; if one does, the page still gets an answer.
      reply = Reply::failure(std::string(decl.name) + " failed: " + e.what());
    }
    respond(std::move(reply));
  };
  // A sync command is answered before dispatch returns; an async one is only queued, so respond
  // may run after the caller has moved on.
  if (mode == Mode::Sync)
    run();
  else
    async_.post(std::move(run));
  return true;
}

bool CommandArgs::has(std::string_view key) const {
  auto it = args_.find(key);
  return it != args_.end() && !it->is_null();
}

const Json& CommandArgs::at(std::string_view key) const {
  // An absent key reads as this shared null, so a typed getter on a missing key fails its read and
  // throws through must.
  static const Json null_value;
  auto it = args_.find(key);
  return it == args_.end() ? null_value : *it;
}

std::string CommandArgs::text(std::string_view key) const { return must(json_read::string(at(key))); }
std::optional<std::string> CommandArgs::optional_text(std::string_view key) const {
  // An absent key and a null both give nothing; any other value must read as a string.
  if (!has(key)) return std::nullopt;
  return text(key);
}
bool CommandArgs::boolean(std::string_view key) const { return must(json_read::boolean(at(key))); }
std::int32_t CommandArgs::i32(std::string_view key) const { return must(json_read::i32(at(key))); }
std::uint32_t CommandArgs::u32(std::string_view key) const { return must(json_read::u32(at(key))); }
double CommandArgs::f64(std::string_view key) const { return must(json_read::f64(at(key))); }
std::vector<std::string> CommandArgs::text_list(std::string_view key) const {
  return must(json_read::string_list(at(key)));
}
Json CommandArgs::json(std::string_view key) const { return at(key); }

void CommandArgs::read_after_failed_check(const std::string& why) { unchecked(why); }

}  // namespace zorvek
