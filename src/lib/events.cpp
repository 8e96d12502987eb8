#include "lib/events.h"

#include <vector>

namespace zorvek {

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
  for (const auto& l : to_call) l(payload);
  if (sink) sink(std::string(event), payload, stream);
}

EventBus::ListenerId EventBus::listen(std::string event, Listener listener) {
  std::lock_guard lock(mutex_);
  const ListenerId id = next_id_++;
  listeners_.emplace(id, Entry{std::move(event), std::move(listener)});
  return id;
}

void EventBus::unlisten(ListenerId id) {
  std::lock_guard lock(mutex_);
  listeners_.erase(id);
}

}  // namespace zorvek
