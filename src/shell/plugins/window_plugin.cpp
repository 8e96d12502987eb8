#include "shell/plugins/plugins.h"
#include "shell/shell.h"

namespace zorvek {

namespace {

class WindowPlugin : public Plugin {
 public:
  explicit WindowPlugin(Shell& shell) : shell_(shell) {}
  std::string_view name() const override { return "window"; }
  bool is_async(std::string_view) const override { return false; }
  std::optional<Reply> handle(std::string_view command, const Json&, const Caller& caller) override {
    if (command != "start_dragging") return std::nullopt;
    if (auto e = shell_.start_dragging(caller.window_label)) return Reply::failure(*e);
    return Reply::success();
  }

 private:
  Shell& shell_;
};

}  // namespace

std::unique_ptr<Plugin> make_window_plugin(Shell& shell) { return std::make_unique<WindowPlugin>(shell); }

}  // namespace zorvek
