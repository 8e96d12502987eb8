// The bridge's routing of page messages: read off the main thread, one window's messages in
// order, one window never held up by another's, quick commands never behind stalled transfers.
#include "shell/command_router.h"

#include "support/temp_dir.h"
#include "fakes/stalling_server.h"
#include "shell/plugins/plugins.h"
#include "shell/worker_pool.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <thread>

namespace zorvek {
namespace {

constexpr const char* kPage = "zorvek://localhost/";

// The main loop of the tests: what the router hands to the main thread waits here until the
// test runs it.
class MainQueue {
 public:
  void post(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(fn));
    changed_.notify_all();
  }
  // Runs what is queued until `done` holds (or the limit passes); whether it held.
  bool run_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(mutex_);
    while (!done()) {
      if (queue_.empty()) {
        // Woken by an answer, or soon anyway: some conditions change outside this queue.
        if (std::chrono::steady_clock::now() > deadline) return done();
        changed_.wait_for(lock, std::chrono::milliseconds(20));
        continue;
      }
      auto fn = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      fn();
      lock.lock();
    }
    return true;
  }
  void notify() {
    std::lock_guard lock(mutex_);
    changed_.notify_all();
  }
  std::size_t size() {
    std::lock_guard lock(mutex_);
    return queue_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> queue_;
};

// Answers by the name of the call, from any thread.
class Answers {
 public:
  explicit Answers(MainQueue& main) : main_(main) {}
  Respond to(std::string name) {
    return [this, name](Reply r) {
      {
        std::lock_guard lock(mutex_);
        got_.emplace(name, std::move(r));
      }
      main_.notify();
    };
  }
  bool has(const std::string& name) {
    std::lock_guard lock(mutex_);
    return got_.count(name) != 0;
  }
  Reply get(const std::string& name) {
    std::lock_guard lock(mutex_);
    return got_.at(name);
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return got_.size();
  }

 private:
  MainQueue& main_;
  std::mutex mutex_;
  std::map<std::string, Reply> got_;
};

// Holds posted tasks until the test hands them to a thread.
class HeldRunner : public TaskRunner {
 public:
  void post(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  std::function<void()> take() {
    std::lock_guard lock(mutex_);
    if (tasks_.empty()) return {};
    auto t = std::move(tasks_.front());
    tasks_.pop_front();
    return t;
  }
  std::size_t size() {
    std::lock_guard lock(mutex_);
    return tasks_.size();
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
};

// "plugin:probe|…": `size` answers the number of argument keys; `record` notes its argument `i`
// per window. Both run on the main thread.
class ProbePlugin : public Plugin {
 public:
  std::string_view name() const override { return "probe"; }
  bool is_async(std::string_view) const override { return false; }
  std::optional<Reply> handle(std::string_view command, const Json& args, const Caller& caller) override {
    if (command == "size") return Reply::success(args.size());
    if (command == "record") {
      order[caller.window_label].push_back(args.at("i").get<int>());
      return Reply::success();
    }
    return std::nullopt;
  }
  std::map<std::string, std::vector<int>> order;  // main thread only
};

struct ProbeBridge {
  explicit ProbeBridge(TaskRunner& workers)
      : router(capability, dispatcher, plugins, workers,
               [this](std::function<void()> fn) { main.post(std::move(fn)); }) {
    capability.windows = {"main", "dashboard"};
    capability.commands = {"plugin:probe|size", "plugin:probe|record"};
    auto p = std::make_unique<ProbePlugin>();
    probe = p.get();
    plugins.push_back(std::move(p));
  }
  MainQueue main;
  Answers answers{main};
  Capability capability;
  std::vector<std::unique_ptr<Plugin>> plugins;
  ProbePlugin* probe = nullptr;
  HeldRunner unused;
  Dispatcher dispatcher{unused};
  CommandRouter router;
};

std::string many_keys_message(int n) {
  std::string text = R"({"cmd":"plugin:probe|size","args":{)";
  for (int i = 0; i < n; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  return text + "}}";
}

TEST(CommandRouter, ALargeMessageIsReadOffTheMainThreadAndHoldsNoOtherWindow) {
  HeldRunner workers;
  ProbeBridge bridge(workers);
  bridge.router.route("dashboard", kPage, many_keys_message(100'000), bridge.answers.to("large"));
  // The large message waits for a worker; nothing of it was read on the calling (main) thread.
  EXPECT_EQ(bridge.main.size(), 0u);
  ASSERT_EQ(workers.size(), 1u);
  auto large = workers.take();

  // A small message of the other window is read at once, and the main loop answers it while the
  // large one is not even read.
  bridge.router.route("main", kPage, R"({"cmd":"plugin:probe|size","args":{"a":1}})", bridge.answers.to("small"));
  ASSERT_TRUE(bridge.main.run_until([&] { return bridge.answers.has("small"); }));
  EXPECT_EQ(bridge.answers.get("small").value(), 1);
  EXPECT_FALSE(bridge.answers.has("large"));
  EXPECT_EQ(workers.size(), 0u);

  // A small message of the large one's window waits behind it, in order.
  bridge.router.route("dashboard", kPage, R"({"cmd":"plugin:probe|size","args":{}})", bridge.answers.to("after"));
  EXPECT_EQ(workers.size(), 0u);  // queued on its window's lane, which a worker already drains

  std::thread large_worker(large);
  large_worker.join();
  ASSERT_TRUE(bridge.main.run_until([&] { return bridge.answers.has("large") && bridge.answers.has("after"); }));
  EXPECT_EQ(bridge.answers.get("large").value(), 100'000);
  EXPECT_EQ(bridge.answers.get("after").value(), 0);
}

TEST(CommandRouter, EachWindowsMessagesRunInTheOrderSent) {
  WorkerPool workers(4);
  ProbeBridge bridge(workers);
  constexpr int kCalls = 200;
  // Every seventh message is large enough to be read on a worker; the small ones after it must
  // still wait for it.
  const std::string pad(CommandRouter::kReadAtOnceBytes, 'x');
  for (int i = 0; i < kCalls; ++i)
    for (const char* window : {"main", "dashboard"})
      bridge.router.route(window, kPage,
                          R"({"cmd":"plugin:probe|record","args":{"i":)" + std::to_string(i) + R"(,"pad":")" +
                              (i % 7 == 0 ? pad : "") + "\"}}",
                          bridge.answers.to(std::string(window) + std::to_string(i)));
  ASSERT_TRUE(bridge.main.run_until([&] { return bridge.answers.count() == 2 * kCalls; }));
  std::vector<int> expected(kCalls);
  for (int i = 0; i < kCalls; ++i) expected[i] = i;
  EXPECT_EQ(bridge.probe->order["main"], expected);
  EXPECT_EQ(bridge.probe->order["dashboard"], expected);
}

TEST(CommandRouter, AnswersBadMessagesWithTheirTexts) {
  WorkerPool workers(2);
  ProbeBridge bridge(workers);
  struct Case {
    std::string window, page, text, error;
  };
  const std::string nul_name("get_app\0version", 15);
  const Case cases[] = {
      {"main", kPage, "{\"cmd\":", "invalid command message: expected {cmd, args} (invalid JSON: "},
      {"main", kPage, R"({"args":{}})", "invalid command message: expected {cmd, args}"},
      {"main", kPage, R"({"cmd":"get_app\u0000version"})", "Command " + nul_name + " not found"},
      {"main", kPage, R"({"cmd":"plugin:none|x"})", "Command plugin:none|x not allowed by ACL"},
      {"main", kPage, R"({"cmd":"no_such_command"})", "Command no_such_command not found"},
      {"automation-1", kPage, R"({"cmd":"plugin:probe|size"})", "Command plugin:probe|size not allowed by ACL"},
      {"main", "https://example.com/", R"({"cmd":"plugin:probe|size"})",
       "Command plugin:probe|size not allowed by ACL"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    bridge.router.route(c.window, c.page, c.text, bridge.answers.to(std::to_string(i)));
  }
  ASSERT_TRUE(bridge.main.run_until([&] { return bridge.answers.count() == std::size(cases); }));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].text);
    Reply r = bridge.answers.get(std::to_string(i));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().substr(0, cases[i].error.size()), cases[i].error);
  }
}

TEST(CommandRouter, RefusesAMessageAboveTheSizeLimitBeforeReadingIt) {
  HeldRunner workers;
  MainQueue main;
  Answers answers(main);
  Capability capability;
  std::vector<std::unique_ptr<Plugin>> plugins;
  Dispatcher dispatcher(workers);
  MessageLimits limits;
  limits.max_bytes = 1000;
  CommandRouter router(
      capability, dispatcher, plugins, workers, [&](std::function<void()> fn) { main.post(fn); }, limits);
  router.route("main", kPage, R"({"cmd":"get_app_version","args":")" + std::string(1000, 'x') + "\"}",
               answers.to("big"));
  ASSERT_TRUE(answers.has("big"));  // at once, on the calling thread
  EXPECT_EQ(answers.get("big").error(), "The message is too large: 1035 bytes, at most 1000 bytes can be sent");
  EXPECT_EQ(workers.size(), 0u);
}

// Seventy fetches to a server that never answers wait on the HTTP plug-in's own workers; the
// database still answers at once.
TEST(CommandRouter, StalledTransfersLeaveTheDatabaseAnswering) {
  dbtest::TempDir home;
  ASSERT_EQ(setenv("XDG_CONFIG_HOME", home.path().c_str(), 1), 0);
  testing::StallingServer server;
  MainQueue main;
  Answers answers(main);
  Capability capability;
  capability.windows = {"main"};
  capability.commands = {"plugin:http|fetch", "plugin:http|fetch_send", "plugin:sql|load", "plugin:sql|select"};
  std::vector<std::unique_ptr<Plugin>> plugins;
  plugins.push_back(make_http_plugin());
  plugins.push_back(make_sql_plugin());
  for (auto& p : plugins) ASSERT_EQ(p->init(), std::nullopt);
  HeldRunner unused;
  Dispatcher dispatcher(unused);
  WorkerPool workers(4);
  CommandRouter router(capability, dispatcher, plugins, workers, [&](std::function<void()> fn) { main.post(fn); });
  auto call = [&](const std::string& name, const Json& message) {
    router.route("main", kPage, message.dump(), answers.to(name));
  };

  constexpr int kStalled = 70;
  for (int i = 0; i < kStalled; ++i)
    call("fetch" + std::to_string(i),
         {{"cmd", "plugin:http|fetch"}, {"args", {{"method", "GET"}, {"url", server.url()}}}});
  ASSERT_TRUE(main.run_until([&] { return answers.count() == kStalled; }));
  for (int i = 0; i < kStalled; ++i) {
    Reply rid = answers.get("fetch" + std::to_string(i));
    ASSERT_TRUE(rid.ok()) << rid.error();
    call("send" + std::to_string(i), {{"cmd", "plugin:http|fetch_send"}, {"args", {{"rid", rid.value()}}}});
  }
  ASSERT_TRUE(main.run_until([&] { return server.connections() == kStalled; }));

  call("load", {{"cmd", "plugin:sql|load"}, {"args", {{"db", "sqlite:zorvek.db"}}}});
  ASSERT_TRUE(main.run_until([&] { return answers.has("load"); }));
  call("select", {{"cmd", "plugin:sql|select"}, {"args", {{"db", "sqlite:zorvek.db"}, {"query", "SELECT 1 AS one"}}}});
  ASSERT_TRUE(main.run_until([&] { return answers.has("select"); }));
  EXPECT_EQ(answers.get("select").value(), Json::parse(R"([{"one":1}])"));
  // Every transfer is still stalled: the database did not wait for one of them to end.
  EXPECT_EQ(answers.count(), std::size_t{kStalled} + 2);
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace zorvek
