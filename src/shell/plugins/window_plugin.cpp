/*
 * Plug-in of window commands: start_dragging, set_shape and set_opacity. Each is passed to the
 * Shell, and the Shell's error text, if any, becomes a failure reply. set_shape reads "rects"
 * through read_shape. set_opacity checks here only that the value is a finite number.
 */
#include "shell/plugins/plugins.h"
#include "shell/shell.h"

#include <cmath>

namespace zorvek {

namespace {

class WindowPlugin : public Plugin {
 public:
  explicit WindowPlugin(Shell& shell) : shell_(shell) {}
  std::string_view name() const override { return "window"; }
  bool is_async(std::string_view) const override { return false; }
  std::optional<Reply> handle(std::string_view command, const Json& args, const Caller& caller) override {
    // Every command acts on the caller's own window, so a page cannot reach another window through
    // this plug-in.
    const std::string& label = caller.window_label;
    if (command == "start_dragging") return done(shell_.start_dragging(label));
    if (command == "set_shape") {
      const auto it = args.find("rects");
      // A missing "rects" argument is passed to read_shape as an empty Json, which leaves
      // read_shape to decide what that means.
      auto read = read_shape(it == args.end() ? Json() : *it);
      if (!read.error.empty()) return Reply::failure(read.error);
      return done(shell_.set_outline(label, std::move(read.rects)));
    }
    if (command == "set_opacity") {
      const auto it = args.find("opacity");
      if (it == args.end() || !it->is_number() || !std::isfinite(it->get<double>()))
        return Reply::failure("the opacity must be a number from 0 to 1");
      return done(shell_.set_opacity(label, it->get<double>()));
    }
    return std::nullopt;
  }

 private:
  static Reply done(const WindowError& error) { return error ? Reply::failure(*error) : Reply::success(); }

  Shell& shell_;
};

}  // namespace

std::unique_ptr<Plugin> make_window_plugin(Shell& shell) { return std::make_unique<WindowPlugin>(shell); }

}  // namespace zorvek
