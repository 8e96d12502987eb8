/*
 * Builds the script that hands an event to a page, and keeps the native listeners. emit copies the
 * matching listeners and the page sink under the mutex, then calls the listeners first and the
 * sink last, all on the emitting thread.
 */
#include "lib/events.h"

#include "lib/json_text.h"

#include <vector>

namespace zorvek {

namespace {

void append_value(std::string& out, const Json& value) {
  // Strings (the pieces of a streamed answer) are written directly: this runs once per piece.
  if (value.is_string())
    json_text::append_string(out, value.get_ref<const std::string&>());
  else
    out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::string page_event_script(std::string_view event, const Json& payload, const Json& stream) {
  // The guard makes the script do nothing on a page that has not defined the handler; event "x"
  // with payload 1 and no stream gives window.__zorvekEvent &&
  // window.__zorvekEvent({"event":"x","payload":1});
  std::string script = "window.__zorvekEvent && window.__zorvekEvent({\"event\":";
  json_text::append_string(script, event);
  script += ",\"payload\":";
  append_value(script, payload);
  if (!stream.is_null()) {
    script += ",\"stream\":";
    append_value(script, stream);
  }
  script += "});";
  return script;
}

void EventBus::set_page_sink(PageSink sink) {
  std::lock_guard lock(mutex_);
  sink_ = std::move(sink);
}

void EventBus::emit(std::string_view event, const Json& payload, const Json& stream) {
  std::vector<Listener> to_call;
  PageSink sink;
  {
    // Copy under the lock, call outside it: a listener may listen or unlisten.
    std::lock_guard lock(mutex_);
    for (const auto& [id, entry] : listeners_)
      if (entry.event == event) to_call.push_back(entry.listener);
    sink = sink_;
  }
  // Listeners run in id order, which is the order they were added; one removed after the copy was
  // taken may still be called this once.
  for (const auto& l : to_call) l(payload);
  if (sink) sink(std::string(event), payload, stream);
}

EventBus::ListenerId EventBus::listen(std::string event, Listener listener) {
  std::lock_guard lock(mutex_);
  // Ids start at 1 and only grow, so an old id never names a newer listener; unlisten with an
  // unknown id does nothing.
  const ListenerId id = next_id_++;
  listeners_.emplace(id, Entry{std::move(event), std::move(listener)});
  return id;
}

void EventBus::unlisten(ListenerId id) {
  std::lock_guard lock(mutex_);
  listeners_.erase(id);
}

}  // namespace zorvek
