/*
 * Tests parse_command_line through a helper that builds a C-style argv, checking which action and
 * automation flag each mix of arguments gives. It then checks the texts: the help that
 * finish_without_running prints to stdout with status 0, the version line, and the error for an
 * unknown option, which goes to stderr with status 2.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvek {
namespace {

CommandLine parse(std::vector<std::string> args) {
  // argv[0] is a path under an unrelated folder, so texts that still say "zorvek" show the name
  // does not come from argv[0].
  args.insert(args.begin(), "/opt/elsewhere/zorvek-build");
  std::vector<char*> argv;
  // The pointers into args stay valid because args is not resized after this point.
  for (auto& a : args) argv.push_back(a.data());
  // A null pointer ends argv as it does for main, but argc counts only the real arguments.
  argv.push_back(nullptr);
  return parse_command_line(static_cast<int>(args.size()), argv.data());
}

TEST(CommandLine, EachOptionGivesItsAction) {
  using A = CommandLine::Action;
  struct Case {
    std::vector<std::string> args;
    A action;
    bool automation;
  };
  for (const Case& c : {
           Case{{}, A::run, false},
           Case{{"--automation"}, A::run, true},
           Case{{"--help"}, A::show_help, false},
           Case{{"-h"}, A::show_help, false},
           Case{{"--version"}, A::show_version, false},
           // Help wins over the version, as neither starts anything.
           Case{{"--version", "-h"}, A::show_help, false},
           Case{{"--automation", "--version"}, A::show_version, true},
           Case{{"--bogus"}, A::usage_error, false},
           Case{{"-x"}, A::usage_error, false},
           Case{{"--help", "--bogus"}, A::usage_error, false},
           Case{{"stray"}, A::usage_error, false},
           Case{{"--", "stray"}, A::usage_error, false},
       }) {
    // Joins the case's arguments, each followed by a space, to label a failing expectation.
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    const CommandLine line = parse(c.args);
    EXPECT_EQ(line.action, c.action) << shown;
    EXPECT_EQ(line.automation, c.automation) << shown;
  }
}

TEST(CommandLine, TextsNameTheProgramItsOptionsAndTheFault) {
  const CommandLine help = parse({"--help"});
  // The usage names the program "zorvek" whatever path started it.
  EXPECT_EQ(help.text.rfind("Usage:\n  zorvek [OPTION", 0), 0u) << help.text;
  for (const char* option : {"-h, --help", "--version", "--automation"})
    EXPECT_NE(help.text.find(option), std::string::npos) << option;
  testing::internal::CaptureStdout();
  EXPECT_EQ(finish_without_running(help), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), help.text);

  EXPECT_EQ(parse({"--version"}).text, "zorvek 0.1.10\n");

  const CommandLine unknown = parse({"--bogus"});
  // The error text is the fault line, a blank line, then the whole help text.
  EXPECT_EQ(unknown.text.rfind("zorvek: Unknown option --bogus\n\n" + help.text, 0), 0u) << unknown.text;
  testing::internal::CaptureStderr();
  EXPECT_EQ(finish_without_running(unknown), 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), unknown.text);

  // A stray argument is reported by its text, even after "--".
  EXPECT_EQ(parse({"stray"}).text.rfind("zorvek: unexpected argument: stray\n", 0), 0u);
}

}  // namespace
}  // namespace zorvek
