#pragma once
// App-wide events: sent to every window's page and heard by native listeners (the capture
// worker listens to "manual-stop-continuous"). Safe to call from any thread.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace zorvek {

using Json = nlohmann::ordered_json;  // keeps key order as written

// The script that hands one event to a page: {event, payload, stream?} written by the JSON
// writer (never pasted as text), so any payload is a plain JS literal.
std::string page_event_script(std::string_view event, const Json& payload, const Json& stream);

class EventBus {
 public:
  using Listener = std::function<void(const Json& payload)>;
  // `stream` (null for most events) names the answer stream an event belongs to; the page's
  // envelope carries it beside the payload.
  using PageSink = std::function<void(const std::string& event, const Json& payload, const Json& stream)>;
  using ListenerId = std::uint64_t;

  // Where page deliveries go; the shell installs one that reaches every window from the main loop.
  void set_page_sink(PageSink sink);

  // Delivers to the native listeners of `event` (on the calling thread) and to every page.
  void emit(std::string_view event, const Json& payload = nullptr, const Json& stream = nullptr);

  ListenerId listen(std::string event, Listener listener);
  void unlisten(ListenerId id);

 private:
  struct Entry {
    std::string event;
    Listener listener;
  };
  std::mutex mutex_;
  PageSink sink_;
  std::map<ListenerId, Entry> listeners_;
  ListenerId next_id_ = 1;
};

}  // namespace zorvek
