/*
 * Handles one command, "emit", for the plug-in named "event". It passes a non-empty event name
 * with its payload to an EventBus held by reference, which must outlive the plug-in.
 */
#include "shell/event_plugin.h"

namespace zorvek {

namespace {

// listeners.
class EventPlugin : public Plugin {
 public:
  explicit EventPlugin(EventBus& bus) : bus_(bus) {}
  std::string_view name() const override { return "event"; }
  bool is_async(std::string_view) const override { return false; }
  std::optional<Reply> handle(std::string_view command, const Json& args, const Caller&) override {
    // Any other command is left unhandled by returning no reply.
    if (command != "emit") return std::nullopt;
    auto event = args.find("event");
    if (event == args.end() || !event->is_string() || event->get<std::string>().empty())
      return Reply::failure("invalid args `event` for command `emit`: expected a non-empty event name");
    // An absent payload is sent as JSON null.
    bus_.emit(event->get<std::string>(), args.contains("payload") ? args["payload"] : Json(nullptr));
    return Reply::success();
  }

 private:
  EventBus& bus_;
};

}  // namespace

std::unique_ptr<Plugin> make_event_plugin(EventBus& bus) { return std::make_unique<EventPlugin>(bus); }

}  // namespace zorvek
