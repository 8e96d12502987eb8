/*
 * Routes each page message, from the main thread, to its command. route enforces the size limit
 * and takes the window's Lane from a map guarded by mutex_. It then either runs a small message
 * inline or queues it behind a single worker task that drains the lane in order. run parses the
 * message, checks access for the window and page URI, and sends "plugin:" commands to their
 * plug-in and others to the dispatcher. Sync or async mode decides whether a command runs on the
 * main thread or on workers. Each refusal answers through respond with a failure.
 */
#include "shell/command_router.h"

#include "lib/log.h"

#include <deque>

namespace zorvek {

namespace {

// Splits "plugin:<name>|<command>".
bool split_plugin_command(std::string_view cmd, std::string_view& plugin, std::string_view& command) {
  // "plugin:fs|read" gives plugin "fs" and command "read". A name without the prefix, or without a
  // '|' after it, is not a plug-in command.
  constexpr std::string_view kPrefix = "plugin:";
  if (cmd.substr(0, kPrefix.size()) != kPrefix) return false;
  const auto bar = cmd.find('|', kPrefix.size());
  if (bar == std::string_view::npos) return false;
  plugin = cmd.substr(kPrefix.size(), bar - kPrefix.size());
  command = cmd.substr(bar + 1);
  return true;
}

}  // namespace

// The messages of one window, read one after another on the workers.
struct CommandRouter::Lane {
  // Guards queue and draining; route and the drain task both take it.
  std::mutex mutex;
  std::deque<std::function<void()>> queue;
  // True while a worker task owns the queue. Any message arriving meanwhile queues behind it, so
  // order is kept.
  bool draining = false;
};

CommandRouter::CommandRouter(const Capability& capability, Dispatcher& dispatcher,
                             const std::vector<std::unique_ptr<Plugin>>& plugins, TaskRunner& workers,
                             MainRunner on_main, MessageLimits limits)
    : capability_(capability),
      dispatcher_(dispatcher),
      plugins_(plugins),
      workers_(workers),
      on_main_(std::move(on_main)),
      limits_(limits) {}

CommandRouter::~CommandRouter() = default;

void CommandRouter::route(const std::string& window_label, std::string page_uri, std::string text, Respond respond) {
  // Refused before any work: a message this large is not read at all.
  if (text.size() > limits_.max_bytes)
    return respond(Reply::failure(message_too_large_text(text.size(), limits_.max_bytes)));
  std::shared_ptr<Lane> lane;
  {
    std::lock_guard lock(mutex_);
    // A lane is made on a window's first message and kept in the map afterwards. The shared_ptr
    // lets the drain task keep it alive outside mutex_.
    auto& slot = lanes_[window_label];
    if (!slot) slot = std::make_shared<Lane>();
    lane = slot;
  }
  {
    std::unique_lock lock(lane->mutex);
    // While no drain runs, the queue is empty, so an inline message cannot overtake a queued one.
    // At the boundary, 65536 bytes run inline and 65537 are queued.
    if (!lane->draining && text.size() <= kReadAtOnceBytes) {
      lock.unlock();
      return run(window_label, page_uri, text, respond);
    }
    lane->queue.push_back([this, window_label, page_uri = std::move(page_uri), text = std::move(text),
                           respond = std::move(respond)] { run(window_label, page_uri, text, respond); });
    // Only the message that finds the lane idle starts a drain task; later ones just join the
    // queue.
    if (lane->draining) return;
    lane->draining = true;
  }
  // Each job runs outside the lane lock so route can keep queueing. draining is cleared under the
  // same lock as the empty check, so a message pushed afterwards starts a new task.
  workers_.post([lane] {
    for (;;) {
      std::function<void()> next;
      {
        std::lock_guard lock(lane->mutex);
        if (lane->queue.empty()) {
          lane->draining = false;
          return;
        }
        next = std::move(lane->queue.front());
        lane->queue.pop_front();
      }
      next();
    }
  });
}

Plugin* CommandRouter::find_plugin(std::string_view name) const {
  for (const auto& p : plugins_)
    if (p->name() == name) return p.get();
  return nullptr;
}

void CommandRouter::run(const std::string& window_label, const std::string& page_uri, std::string_view text,
                        const Respond& respond) {
  // run may execute on the main thread or on a worker, depending on which path route took.
  auto message = read_command_message(text, limits_);
  if (!message.ok()) return respond(Reply::failure(message.error()));
  std::string cmd = std::move(message.value().cmd);
  Json args = std::move(message.value().args);
  // The name and the window only: arguments may hold keys and conversations.
  if (log::enabled(log::Level::Debug)) log::debug("command " + cmd + " from " + window_label);

  // Both refusals give the same text, so a page cannot tell a foreign origin from a missing right.
  switch (check_access(capability_, cmd, window_label, page_uri)) {
    case Access::Allowed: break;
    case Access::NotAllowed:
    case Access::ForeignOrigin: return respond(Reply::failure(not_allowed_text(cmd)));
  }
  Caller caller{window_label};

  std::string_view plugin_name, command;
  if (split_plugin_command(cmd, plugin_name, command)) {
    Plugin* plugin = find_plugin(plugin_name);
    if (!plugin) return respond(Reply::failure(not_found_text(cmd)));
    const bool async = plugin->is_async(command);
    // An exception from handle becomes a failure reply, and an empty result is answered as not
    // found.
    auto call = [plugin, cmd, command = std::string(command), args = std::move(args), caller, respond] {
      std::optional<Reply> r;
      try {
        r = plugin->handle(command, args, caller);
      } catch (const std::exception& e) {
        r = Reply::failure(cmd + " failed: " + e.what());
      }
      respond(r ? std::move(*r) : Reply::failure(not_found_text(cmd)));
    };
    // Sync plug-in commands run on the main thread. Async ones run on the plug-in's own runner if
    // it has one, else on the shared workers.
    if (!async) return on_main_(std::move(call));
    TaskRunner* own = plugin->workers();
    return (own ? *own : workers_).post(std::move(call));
  }
  // The program's own commands: async ones are posted to the workers by the dispatcher; sync ones
  // run on the main thread, where window operations belong.
  const CommandDecl* entry = dispatcher_.find(cmd);
  if (!entry) return respond(Reply::failure(not_found_text(cmd)));
  // When dispatch reports that it did not find the command, the page gets a not-found failure.
  auto dispatch = [this, cmd = std::move(cmd), args = std::move(args), caller = std::move(caller), respond]() mutable {
    if (!dispatcher_.dispatch(cmd, std::move(args), std::move(caller), respond))
      respond(Reply::failure(not_found_text(cmd)));
  };
  if (entry->mode == Mode::Async) return dispatch();
  on_main_(std::move(dispatch));
}

}  // namespace zorvek
