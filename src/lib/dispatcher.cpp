#include "lib/dispatcher.h"

#include <stdexcept>

namespace zorvek {

namespace {

std::optional<std::string> check_value(ParamType type, const Json& v) {
  auto err = [](const auto& r) -> std::optional<std::string> {
    if (r.ok()) return std::nullopt;
    return r.error();
  };
  switch (type) {
    case ParamType::Text: return err(json_read::string(v));
    case ParamType::Bool: return err(json_read::boolean(v));
    case ParamType::I32: return err(json_read::i32(v));
    case ParamType::U32: return err(json_read::u32(v));
    case ParamType::F64: return err(json_read::f64(v));
    case ParamType::TextList: return err(json_read::string_list(v));
    case ParamType::AnyJson: return std::nullopt;
    case ParamType::OverlayLayout: {
      auto s = json_read::string(v);
      if (!s.ok()) return json_read::invalid_type(v, "enum OverlayLayout");
      for (const char* name : {"toolbar", "composer", "reply", "details"})
        if (s.value() == name) return std::nullopt;
      return "unknown variant `" + s.value() + "`, expected one of `toolbar`, `composer`, `reply`, `details`";
    }
    case ParamType::VadConfig: return err(read_vad_config(v));
    case ParamType::ShortcutsConfig: return err(read_shortcuts_config(v));
    case ParamType::SelectionCoords: return err(read_selection_coords(v));
    case ParamType::StorageItems: return err(read_storage_items(v));
  }
  return std::nullopt;
}

template <class R>
auto must(const R& r) {
  if (!r.ok()) throw std::logic_error("argument read after its check failed: " + r.error());
  return r.value();
}

}  // namespace

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

std::string not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

std::optional<std::string> check_args(const CommandEntry& entry, const Json& args) {
  for (const Param& p : entry.params) {
    const Json* value = nullptr;
    if (args.is_object()) {
      auto it = args.find(p.key);
      if (it != args.end()) value = &*it;
    }
    if (value == nullptr || (p.optional && value->is_null())) {
      if (p.optional) continue;
      return invalid_args_text(p.key, entry.name,
                               "command " + std::string(entry.name) + " missing required key " + std::string(p.key));
    }
    if (auto why = check_value(p.type, *value)) return invalid_args_text(p.key, entry.name, *why);
  }
  return std::nullopt;
}

void Dispatcher::bind(std::string_view name, Handler handler) {
  if (find_command(name) == nullptr) throw std::logic_error("no command named " + std::string(name));
  handlers_[std::string(name)] = std::move(handler);
}

bool Dispatcher::dispatch(std::string_view name, Json args, Caller caller, Respond respond) {
  const CommandEntry* entry = find_command(name);
  if (entry == nullptr) return false;
  auto it = handlers_.find(name);
  Handler handler = it == handlers_.end() ? Handler{} : it->second;
  auto run = [entry, handler = std::move(handler), args = std::move(args), caller = std::move(caller),
              respond = std::move(respond)]() {
    if (auto why = check_args(*entry, args)) return respond(Reply::failure(*why));
    if (!handler) return respond(Reply::failure("Command " + std::string(entry->name) + " is not available yet"));
    Reply reply = Reply::failure("");
    try {
      reply = handler(CommandArgs(args.is_object() ? args : Json::object()), caller);
    } catch (const std::exception& e) {
      // A handler must not let a failure escape; if one does, the page still gets an answer.
      reply = Reply::failure(std::string(entry->name) + " failed: " + e.what());
    }
    respond(std::move(reply));
  };
  if (entry->mode == Mode::Sync)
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
  static const Json null_value;
  auto it = args_.find(key);
  return it == args_.end() ? null_value : *it;
}

std::string CommandArgs::text(std::string_view key) const { return must(json_read::string(at(key))); }
std::optional<std::string> CommandArgs::optional_text(std::string_view key) const {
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
std::optional<VadConfig> CommandArgs::vad_config(std::string_view key) const {
  if (!has(key)) return std::nullopt;
  return must(read_vad_config(at(key)));
}
ShortcutsConfig CommandArgs::shortcuts_config(std::string_view key) const {
  return must(read_shortcuts_config(at(key)));
}
SelectionCoords CommandArgs::selection_coords(std::string_view key) const {
  return must(read_selection_coords(at(key)));
}
std::vector<StorageItem> CommandArgs::storage_items(std::string_view key) const {
  return must(read_storage_items(at(key)));
}

}  // namespace zorvek
