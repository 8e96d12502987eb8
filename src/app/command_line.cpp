#include "app/command_line.h"

#include "config/app_config.h"

#include <glib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace zorvek {

namespace {

constexpr const char* kSummary =
    "A desktop AI assistant: a small bar at the top of the screen that answers questions about\n"
    "what is on the screen or what is being said, and a dashboard with the conversation history,\n"
    "system prompts, providers, shortcuts and settings.";

constexpr const char* kDescription =
    "Starting Zorvek while it already runs for the same user shows and focuses the running\n"
    "copy's dashboard; no second copy starts.\n"
    "\n"
    "Environment:\n"
    "  ZORVEK_LOG=error|warn|info|debug   write diagnostics to standard error\n"
    "  ZORVEK_COMPOSITING=on|off          force WebKit's accelerated compositing on or off\n"
    "  APP_ENDPOINT, API_ACCESS_KEY       the hosted service's address and access token\n"
    "\n"
    "See zorvek(1) for the files it keeps.";

struct ContextFree {
  void operator()(GOptionContext* c) const { g_option_context_free(c); }
};

}  // namespace

CommandLine parse_command_line(int argc, char** argv) {
  // The usage text and the windows' class name say "zorvek" whatever path started the program.
  g_set_prgname("zorvek");

  gboolean help = FALSE, version = FALSE, automation = FALSE;
  GOptionEntry entries[] = {
      {"help", 'h', G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, &help, "Show this help and exit", nullptr},
      {"version", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, &version, "Show the version and exit", nullptr},
      {"automation", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, &automation,
       "Let WebKit's WebDriver drive the windows (for end-to-end tests)", nullptr},
      {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
  };
  std::unique_ptr<GOptionContext, ContextFree> context(g_option_context_new(nullptr));
  // GLib's own --help would print and end the process from inside the parser; ours is an entry
  // like the others, so the caller decides.
  g_option_context_set_help_enabled(context.get(), FALSE);
  g_option_context_set_summary(context.get(), kSummary);
  g_option_context_set_description(context.get(), kDescription);
  g_option_context_add_main_entries(context.get(), entries, nullptr);

  auto usage = [&] {
    gchar* text = g_option_context_get_help(context.get(), TRUE, nullptr);
    std::string out = text;
    g_free(text);
    return out;
  };

  // The parser removes what it reads; it works on a copy so the caller's argv stays whole.
  gchar** args = g_new0(gchar*, argc + 1);
  for (int i = 0; i < argc; ++i) args[i] = g_strdup(argv[i]);
  GError* error = nullptr;
  const bool parsed = g_option_context_parse_strv(context.get(), &args, &error);
  CommandLine out;
  if (!parsed) {
    out.action = CommandLine::Action::usage_error;
    out.text = std::string("zorvek: ") + (error ? error->message : "cannot read the command line") + "\n\n" + usage();
    g_clear_error(&error);
  } else if (args[0] && args[1]) {
    out.action = CommandLine::Action::usage_error;
    out.text = std::string("zorvek: unexpected argument: ") + args[1] + "\n\n" + usage();
  } else if (help) {
    out.action = CommandLine::Action::show_help;
    out.text = usage();
  } else if (version) {
    out.action = CommandLine::Action::show_version;
    out.text = std::string("zorvek ") + kAppVersion + "\n";
  }
  out.automation = automation;
  g_strfreev(args);
  return out;
}

int finish_without_running(const CommandLine& command_line) {
  const bool error = command_line.action == CommandLine::Action::usage_error;
  std::FILE* out = error ? stderr : stdout;
  errno = 0;
  const bool written = std::fputs(command_line.text.c_str(), out) != EOF && std::fflush(out) == 0;
  if (error) return 2;
  // Help or a version that never reached its reader (a closed or full standard output) is a
  // failure, as it is for GNU programs.
  if (!written) {
    std::fprintf(stderr, "zorvek: write error: %s\n", std::strerror(errno != 0 ? errno : EIO));
    return 1;
  }
  return 0;
}

}  // namespace zorvek
