#pragma once
// A plug-in of the desktop shell: a named group of commands the pages call as
// "plugin:<name>|<command>", with an optional step run when the application is created.
#include "lib/dispatcher.h"

#include <optional>
#include <string>
#include <string_view>

namespace zorvek {

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Runs once while the application is created, before any window exists; an error text makes the
  // creation fail.
  virtual std::optional<std::string> init() { return std::nullopt; }
  // Whether `command` runs on a worker thread (blocking work) or on the main thread.
  virtual bool is_async(std::string_view command) const = 0;
  // Where its async commands run: a plug-in whose commands wait on the outside world brings
  // workers of its own, so the shared ones stay free for quick commands (the database).
  virtual TaskRunner* workers() { return nullptr; }
  // Nothing when the plug-in has no such command (the page then gets "Command ... not found").
  virtual std::optional<Reply> handle(std::string_view command, const Json& args, const Caller& caller) = 0;
  // The window's page is gone (the window was destroyed, or its page is being replaced by a new
  // load): what the plug-in keeps for that page can go.
  virtual void page_gone(const std::string& /*window_label*/) {}
};

}  // namespace zorvek
