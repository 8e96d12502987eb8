// The dispatcher over the program's own command declarations, so the argument checks and texts
// tested here are the ones the pages meet.
#include "lib/dispatcher.h"

#include "api/hosted_commands.h"
#include "app/program_commands.h"
#include "capture/capture_commands.h"
#include "shortcuts/app_toggles.h"
#include "shortcuts/global_shortcuts.h"
#include "speaker/commands/audio_commands.h"
#include "window/overlay_commands.h"

#include <gtest/gtest.h>

#include <deque>

namespace zorvek {
namespace {

// Holds async tasks until the test runs them, so "answered later" is observable.
class QueuedRunner : public TaskRunner {
 public:
  // Only queues the task; nothing runs until run_all. This is how the tests tell a sync answer,
  // already recorded when dispatch returns, from an async one that is still waiting.
  void post(std::function<void()> task) override { tasks.push_back(std::move(task)); }
  // The task is moved out and popped before it is called, so a task that posts another leaves the
  // deque consistent, and the loop runs the new one too.
  void run_all() {
    while (!tasks.empty()) {
      auto t = std::move(tasks.front());
      tasks.pop_front();
      t();
    }
  }
  std::deque<std::function<void()>> tasks;
};

// Counts every call of the responder and keeps the last reply, so tests can check that each
// dispatch answers exactly once.
struct Answer {
  int count = 0;
  std::optional<Reply> reply;
};

// The callback captures a by reference, so a must outlive any queued task that may still answer.
Respond record(Answer& a) {
  return [&a](Reply r) {
    ++a.count;
    a.reply = std::move(r);
  };
}

TEST(Dispatcher, ANameIsBoundOnceAndKeepsItsFirstHandler) {
  // A second binding of a name would silently replace the first command, whatever it declared.
  QueuedRunner runner;
  Dispatcher d(runner);
  d.bind(kExitApp, [](const CommandArgs&, const Caller&) { return Reply::success("first"); });
  // Rebinding the same declaration throws std::logic_error and leaves the first handler in place.
  EXPECT_THROW(d.bind(kExitApp, [](const CommandArgs&, const Caller&) { return Reply::success("second"); }),
               std::logic_error);
  // A new declaration that reuses the name also throws, even though its mode (Async) and parameter
  // list differ from kExitApp's.
  EXPECT_THROW(d.bind(CommandDecl{"exit_app", Mode::Async, {{"code", ParamType::I32}}},
                      [](const CommandArgs&, const Caller&) { return Reply::success("third"); }),
               std::logic_error);
  // A custom kind without its check would let any value through.
  EXPECT_THROW(d.bind(CommandDecl{"layout_probe", Mode::Sync, {{"layout", ParamType::Custom}}},
                      [](const CommandArgs&, const Caller&) { return Reply::success(); }),
               std::logic_error);
  // The rejected bindings, layout_probe included, added no name, and the stored mode is still
  // kExitApp's Sync.
  EXPECT_EQ(d.names(), (std::vector<std::string_view>{"exit_app"}));
  ASSERT_NE(d.find("exit_app"), nullptr);
  EXPECT_EQ(d.find("exit_app")->mode, Mode::Sync);
  Answer a;
  // A Sync command calls the responder before dispatch returns, so no run_all is needed before the
  // checks.
  ASSERT_TRUE(d.dispatch("exit_app", Json::object(), {"main"}, record(a)));
  ASSERT_EQ(a.count, 1);
  EXPECT_EQ(a.reply->value(), "first");
}

TEST(Dispatcher, UnknownAndWronglyCasedNamesAreNotHandled) {
  QueuedRunner runner;
  Dispatcher d(runner);
  Answer a;
  // Names must match exactly, so the upper-case form is not found; dispatch returns false and the
  // responder is never called.
  EXPECT_FALSE(d.dispatch("GET_APP_VERSION", Json::object(), {"main"}, record(a)));
  // capture_screenshot was never bound to this dispatcher, so it is unknown as well.
  EXPECT_FALSE(d.dispatch("capture_screenshot", Json::object(), {"main"}, record(a)));
  EXPECT_EQ(a.count, 0);
  // The not-found text keeps the name exactly as the caller wrote it.
  EXPECT_EQ(not_found_text("GET_APP_VERSION"), "Command GET_APP_VERSION not found");
}

TEST(Dispatcher, SyncAnswersBeforeReturningAndAsyncFromItsTask) {
  QueuedRunner runner;
  Dispatcher d(runner);
  d.bind(kGetAppVersion, [](const CommandArgs&, const Caller&) { return Reply::success("0.1.10"); });
  d.bind(speaker::kGetCaptureStatus, [](const CommandArgs&, const Caller&) { return Reply::success(false); });

  Answer sync_answer;
  ASSERT_TRUE(d.dispatch("get_app_version", Json::object(), {"main"}, record(sync_answer)));
  ASSERT_EQ(sync_answer.count, 1);
  EXPECT_EQ(sync_answer.reply->value(), "0.1.10");

  Answer async_answer;
  ASSERT_TRUE(d.dispatch("get_capture_status", Json::object(), {"main"}, record(async_answer)));
  // The Async command has only posted a task to the runner, so nothing has answered yet.
  EXPECT_EQ(async_answer.count, 0);
  // Running the queued task produces the single answer.
  runner.run_all();
  ASSERT_EQ(async_answer.count, 1);
  EXPECT_EQ(async_answer.reply->value(), false);
}

TEST(Dispatcher, HandlerGetsTypedArgumentsAndCaller) {
  QueuedRunner runner;
  Dispatcher d(runner);
  std::string seen;
  // The CommandArgs accessors return values already checked against kMoveWindow's parameters, and
  // Caller carries the label passed to dispatch.
  d.bind(kMoveWindow, [&](const CommandArgs& a, const Caller& c) {
    seen = a.text("direction") + ":" + std::to_string(a.i32("step")) + ":" + c.window_label;
    return Reply::success();
  });
  Answer a;
  // The undeclared key extra is ignored rather than refused, and the label dashboard arrives as
  // c.window_label.
  d.dispatch("move_window", Json{{"direction", "up"}, {"step", -20}, {"extra", 1}}, {"dashboard"}, record(a));
  EXPECT_EQ(seen, "up:-20:dashboard");
  EXPECT_TRUE(a.reply->ok());
  // Reply::success() with no value gives an ok reply whose value is null.
  EXPECT_TRUE(a.reply->value().is_null());
}

// Each case breaks one declared parameter. The expected text names that parameter, the command and
// the reason, and the handler must never run.
TEST(Dispatcher, ArgumentErrorsRunNothing) {
  struct Case {
    const CommandDecl* command;
    Json args;
    const char* error;
  };
  // The values are chosen to hit specific checks. 1.5 fails i32 because it has a fraction,
  // 3000000000 because it exceeds 2147483647, and -1 because u32 cannot be negative. A field
  // missing inside a nested record is reported by the field's own name.
  const std::vector<Case> cases = {
      {&kMoveWindow, Json{{"direction", "up"}},
       "invalid args `step` for command `move_window`: command move_window missing required key step"},
      {&kMoveWindow, Json{{"direction", "up"}, {"step", "10"}},
       "invalid args `step` for command `move_window`: invalid type: string \"10\", expected i32"},
      {&kMoveWindow, Json{{"direction", "up"}, {"step", 1.5}},
       "invalid args `step` for command `move_window`: invalid type: floating point `1.5`, expected i32"},
      {&kMoveWindow, Json{{"direction", "up"}, {"step", 3000000000LL}},
       "invalid args `step` for command `move_window`: invalid value: integer `3000000000`, expected i32"},
      {&kMoveWindow, Json{{"step", 1}},
       "invalid args `direction` for command `move_window`: command move_window missing required key direction"},
      {&kSetAlwaysOnTop, Json{{"enabled", nullptr}},
       "invalid args `enabled` for command `set_always_on_top`: invalid type: null, expected a boolean"},
      {&kResizeOverlay, Json{{"layout", "huge"}},
       "invalid args `layout` for command `resize_overlay`: unknown variant `huge`, expected one of `toolbar`, "
       "`composer`, `reply`, `details`"},
      {&capture::kCaptureSelectedArea,
       Json{{"coords", {{"x", 0}, {"y", 0}, {"width", -1}, {"height", 1}}}, {"monitorIndex", 0}},
       "invalid args `coords` for command `capture_selected_area`: invalid value: integer `-1`, expected u32"},
      {&capture::kCaptureSelectedArea, Json{{"coords", {{"x", 0}, {"y", 0}, {"width", 1}}}, {"monitorIndex", 0}},
       "invalid args `coords` for command `capture_selected_area`: missing field `height`"},
      {&speaker::kUpdateVadConfig, Json{{"config", {{"enabled", true}}}},
       "invalid args `config` for command `update_vad_config`: missing field `hop_size`"},
      {&kUpdateShortcuts, Json{{"config", {{"customActions", Json::array()}}}},
       "invalid args `config` for command `update_shortcuts`: missing field `bindings`"},
      {&api::kSecureStorageSave, Json{{"items", {{{"key", "a"}}}}},
       "invalid args `items` for command `secure_storage_save`: missing field `value`"},
      {&api::kSecureStorageRemove, Json{{"keys", {"a", 2}}},
       "invalid args `keys` for command `secure_storage_remove`: invalid type: integer `2`, expected a string"},
      {&api::kChatStreamResponse, Json::object(),
       "invalid args `userMessage` for command `chat_stream_response`: command chat_stream_response missing "
       "required key userMessage"},
  };
  // Each case gets a fresh runner and dispatcher, because a name can be bound only once per
  // dispatcher.
  for (const auto& c : cases) {
    QueuedRunner runner;
    Dispatcher d(runner);
    bool ran = false;
    d.bind(*c.command, [&](const CommandArgs&, const Caller&) {
      ran = true;
      return Reply::success();
    });
    Answer a;
    // dispatch returns true even for bad arguments, since the command is known; the failure comes
    // back through the responder instead.
    ASSERT_TRUE(d.dispatch(c.command->name, c.args, {"main"}, record(a)));
    // run_all lets the answer arrive before the checks whatever the command's mode, and a refused
    // command still answers exactly once.
    runner.run_all();
    ASSERT_EQ(a.count, 1) << c.command->name;
    EXPECT_FALSE(a.reply->ok()) << c.command->name;
    EXPECT_EQ(a.reply->error(), c.error);
    // Arguments are validated before the handler is called, so no handler call may have happened.
    EXPECT_FALSE(ran) << c.command->name;
  }
}

TEST(Dispatcher, OptionalArgumentsMayBeAbsentOrNull) {
  QueuedRunner runner;
  Dispatcher d(runner);
  std::vector<std::string> seen;
  // optional_record and optional_text give nothing both when the key is absent and when it is
  // null, and either case is recorded as -.
  d.bind(speaker::kStartSystemAudioCapture, [&](const CommandArgs& a, const Caller&) {
    seen.push_back(std::string(a.optional_record<read_vad_config>("vadConfig") ? "cfg" : "-") + "/" +
                   a.optional_text("deviceId").value_or("-"));
    return Reply::success();
  });
  // In the last case vadConfig is a nine-element array rather than an object, and read_vad_config
  // accepts it as a config, which shows up as cfg.
  for (const Json& args :
       {Json::object(), Json{{"vadConfig", nullptr}, {"deviceId", nullptr}}, Json{{"deviceId", "sink.1"}},
        Json{{"vadConfig", Json::array({false, 512, 0.1, 0.2, 3, 4, 5, 0.001, 60})}}}) {
    Answer a;
    d.dispatch("start_system_audio_capture", args, {"main"}, record(a));
    runner.run_all();
    EXPECT_TRUE(a.reply && a.reply->ok()) << args.dump();
  }
  // One entry per args value, in order: empty object, both null, device only, config only.
  EXPECT_EQ(seen, (std::vector<std::string>{"-/-", "-/-", "-/sink.1", "cfg/-"}));
}

TEST(Dispatcher, UnboundCommandIsUnknownAndThrowingHandlerStillAnswers) {
  QueuedRunner runner;
  Dispatcher d(runner);
  Answer a;
  // A command exists once its feature binds it: there is no declared-but-unanswered state.
  EXPECT_FALSE(d.dispatch(api::kFetchModels.name, Json::object(), {"main"}, record(a)));
  EXPECT_EQ(a.count, 0);

  // A throwing handler still yields exactly one answer: the exception becomes an error reply made
  // of the command name, failed: and the exception's message.
  d.bind(kExitApp, [](const CommandArgs&, const Caller&) -> Reply { throw std::runtime_error("boom"); });
  Answer b;
  // Args given as null still reach the handler, as the empty object did in the first test.
  d.dispatch("exit_app", nullptr, {"main"}, record(b));
  ASSERT_EQ(b.count, 1);
  EXPECT_EQ(b.reply->error(), "exit_app failed: boom");
}

}  // namespace
}  // namespace zorvek
