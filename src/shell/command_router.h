#pragma once
// Carries a page's message to its command. The message is read off the main thread, the sending
// window's rights are checked, and the command runs where it belongs: window commands on the
// main thread, blocking ones on worker threads (a plug-in that waits on the outside world brings
// its own). Messages of one window are read in the order they came, so its window operations
// keep their order, while a large message of one window never delays another window's calls.
// A small message with none of its window's before it still waiting is read at once, on the
// calling thread: reading it costs less than handing it over.
#include "lib/dispatcher.h"
#include "lib/message_reader.h"
#include "shell/acl.h"
#include "shell/plugin.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zorvek {

class CommandRouter {
 public:
  using MainRunner = std::function<void(std::function<void()>)>;

  // Everything given is read while messages are routed and must outlive the router.
  CommandRouter(const Capability& capability, Dispatcher& dispatcher,
                const std::vector<std::unique_ptr<Plugin>>& plugins, TaskRunner& workers, MainRunner on_main,
                MessageLimits limits = {});
  ~CommandRouter();

  // Messages up to this size may be read on the calling thread.
  static constexpr std::size_t kReadAtOnceBytes = 64 * 1024;

  // Called on the main thread. `text` is the message as the page sent it and `page_uri` the
  // sending view's page. `respond` is called exactly once, from any thread.
  void route(const std::string& window_label, std::string page_uri, std::string text, Respond respond);

 private:
  struct Lane;
  void run(const std::string& window_label, const std::string& page_uri, std::string_view text, const Respond& respond);
  Plugin* find_plugin(std::string_view name) const;

  const Capability& capability_;
  Dispatcher& dispatcher_;
  const std::vector<std::unique_ptr<Plugin>>& plugins_;
  TaskRunner& workers_;
  MainRunner on_main_;
  MessageLimits limits_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Lane>, std::less<>> lanes_;
};

}  // namespace zorvek
