// The shell's life cycle: assembly, run, quit, and the way to the main thread.
#include "shell/shell.h"

#include "shell/event_plugin.h"
#include "shell/main_thread.h"
#include "shell/shell_impl.h"

#include <atomic>
#include <thread>

namespace zorvek {

Shell::Shell(ShellOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = options;
  impl_->shell = this;
  impl_->events.set_page_sink([impl = impl_.get()](const std::string& event, const Json& payload, const Json& stream) {
    impl->deliver_event(event, payload, stream);
  });
  add_plugin(make_event_plugin(impl_->events));
}

Shell::~Shell() = default;

void Shell::add_plugin(std::unique_ptr<Plugin> plugin) { impl_->plugins.push_back(std::move(plugin)); }
Dispatcher& Shell::dispatcher() { return impl_->dispatcher; }
EventBus& Shell::events() { return impl_->events; }
void Shell::set_setup(std::function<void(Shell&)> setup) { impl_->setup = std::move(setup); }
const AppConfig& Shell::config() const { return impl_->config; }

int Shell::run(AppConfig config, std::string& error) {
  impl_->config = std::move(config);
  for (const auto& p : impl_->plugins) {
    if (auto e = p->init()) {
      error = *e;
      return 1;
    }
  }
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) {
    error = "cannot open the X11 display";
    return 1;
  }
  impl_->keep_input_order();
  // The windows show the icon the desktop entry names (the application id), from the icon theme.
  gtk_window_set_default_icon_name(impl_->config.package.identifier.c_str());
  impl_->create_context();
  for (const auto& w : impl_->config.windows) {
    if (auto e = impl_->create_window(w)) {
      error = *e;
      return 1;
    }
  }
  impl_->running = true;
  if (impl_->setup) impl_->setup(*this);
  if (impl_->running) gtk_main();
  impl_->running = false;
  impl_->finish_commands();
  return impl_->exit_status;
}

void Shell::quit(int status) {
  impl_->exit_status = status;
  if (impl_->running) {
    impl_->running = false;
    gtk_main_quit();
  }
}

// Commands running on the workers when the loop ends finish before the windows go. Meanwhile the
// main thread keeps serving what they hand it: no worker does that work itself, and one waiting
// for the main thread (a capture reading a window's place) is not left waiting forever.
void Shell::Impl::finish_commands() {
  // The pages, still there, would keep the workers busy for ever.
  ending = true;
  std::atomic<bool> finished{false};
  std::thread joiner([this, &finished] {
    pool.finish();
    finished = true;
    g_main_context_wakeup(nullptr);
  });
  while (!finished) g_main_context_iteration(nullptr, TRUE);
  joiner.join();
}

void Shell::run_on_main(std::function<void()> fn) {
  if (on_main_thread()) return fn();
  // Always queued: g_main_context_invoke would call it right here on a thread that finds the main
  // context free, as it is before the loop starts and after it ends.
  auto* heap = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace zorvek
