/*
 * Builds, for each hosted test, a HostedContext aimed at a loopback fake service that one process
 * serves for the whole suite. SetUp clears the fake's recorded requests and replies, writes a
 * machine id file and stores credentials in a settings file under a temporary directory. It also
 * routes the context's getenv, emit and background hooks into members that share one mutex.
 * Background work runs on threads that drain joins, so tests call drain before reading anything
 * those tasks post, and TearDown calls it so no thread outlives the fixture. Static helpers reach
 * the fake over HTTP to install canned replies and to read back the requests it received.
 */
#pragma once
// A HostedContext around the loopback fake hosted service: its own environment, settings file
// and machine id, the events it sends, and its background tasks, which a test waits for.
#include "api/conventions.h"
#include "api/hosted_context.h"
#include "support/temp_dir.h"
#include "fakes/fake_process.h"
#include "http/http_client.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace zorvek::api::testing {

struct SentEvent {
  std::string name;
  Json payload;
  Json stream;
};

class HostedTest : public ::testing::Test {
 protected:
  // One fake process serves every test in the suite; SetUp's DELETE calls keep the tests apart.
  static void SetUpTestSuite() { fake_ = new zorvek::testing::FakeProcess("fake-hosted-service.mjs"); }
  static void TearDownTestSuite() {
    delete fake_;
    fake_ = nullptr;
  }

  void SetUp() override {
    call("DELETE", "/_requests");
    call("DELETE", "/_replies");
    env = {{"APP_ENDPOINT", fake_->url()}, {"API_ACCESS_KEY", "access-secret"}};
    std::ofstream(machine_file) << "0123456789abcdef0123456789abcdef\n";
    // getenv and the other hooks take the mutex because background threads may call them while the
    // test thread reads the same members.
    ctx.getenv = [this](const char* name) -> std::optional<std::string> {
      std::lock_guard lock(mutex);
      auto it = env.find(name);
      if (it == env.end()) return std::nullopt;
      return it->second;
    };
    ctx.settings = storage::SettingsFile(temp.path() / "data");
    ctx.machine_id_file = machine_file;
    ctx.app_version = "9.8.7";
    ctx.emit = [this](std::string_view name, const Json& payload, const Json& stream) {
      std::lock_guard lock(mutex);
      events.push_back({std::string(name), payload, stream});
    };
    // Each task becomes a std::thread that starts at once; only drain joins it.
    ctx.background = [this](std::function<void()> task) {
      std::lock_guard lock(mutex);
      tasks.emplace_back(std::move(task));
    };
    store_credentials("sk-secret", "inst-1");
  }

  void TearDown() override { drain(); }

  void store_credentials(const std::string& key, const std::string& instance) {
    // The save result is expected to be false; a true result counts as a failure.
    ASSERT_FALSE(ctx.settings.save({{"drobel_service_key", key}, {"drobel_instance_id", instance}}));
  }

  // Waits for every background task started so far.
  void drain() {
    // The vector is swapped out under the lock and joined outside it, because running tasks lock
    // the same mutex; the loop repeats because a task may start further tasks while being joined.
    for (;;) {
      std::vector<std::thread> running;
      {
        std::lock_guard lock(mutex);
        running.swap(tasks);
      }
      if (running.empty()) return;
      for (auto& t : running) t.join();
    }
  }

  static std::string call(const std::string& method, const std::string& path, std::optional<std::string> body = {}) {
    return call_at(*fake_, method, path, std::move(body));
  }
  static std::string call_at(const zorvek::testing::FakeProcess& fake, const std::string& method,
                             const std::string& path, std::optional<std::string> body = {}) {
    http::HttpClient client;
    auto rid = client.fetch({method, fake.url() + path, {{"Content-Type", "application/json"}}, std::move(body)});
    client.send(rid);
    std::string text;
    for (auto chunk = client.read_body(rid); !chunk.done; chunk = client.read_body(rid)) text += chunk.data;
    return text;
  }

  // Replaces the fake's reply to `path` ("/api/models", or "GET /api/activity" for one method).
  static void set_reply(const std::string& path, int status, const std::string& body,
                        const Json& headers = Json::object()) {
    Json reply = {{"status", status}, {"body", body}, {"headers", headers}};
    std::string route = path;
    // A space in "GET /api/activity" is percent-encoded, so method and path travel as one route
    // segment of the control URL.
    if (auto blank = route.find(' '); blank != std::string::npos) route.replace(blank, 1, "%20");
    call("PUT", "/_replies" + route, reply.dump());
  }

  // The requests the fake received, its own control requests left out.
  static std::vector<Json> recorded(const std::string& path_prefix = "/") {
    std::vector<Json> out;
    // Paths that begin with "/_" are the fake's control routes and are left out.
    for (auto& r : Json::parse(call("GET", "/_requests")))
      if (r["path"].get<std::string>().starts_with(path_prefix) && !r["path"].get<std::string>().starts_with("/_"))
        out.push_back(r);
    return out;
  }

  // The named headers of a recorded request, in the order they were sent.
  static std::vector<std::pair<std::string, std::string>> headers_of(const Json& request,
                                                                     const std::set<std::string>& names) {
    std::vector<std::pair<std::string, std::string>> out;
    const auto& raw = request["rawHeaders"];
    // rawHeaders alternates names and values; the i + 1 bound skips a trailing name without a
    // value, and names match by exact case.
    for (std::size_t i = 0; i + 1 < raw.size(); i += 2)
      if (names.count(raw[i].get<std::string>())) out.emplace_back(raw[i], raw[i + 1]);
    return out;
  }

  std::string machine() const { return machine_identifier(machine_file).value(); }

  static zorvek::testing::FakeProcess* fake_;
  dbtest::TempDir temp;
  std::filesystem::path machine_file = temp.path() / "machine-id";
  std::mutex mutex;
  std::map<std::string, std::string> env;
  std::vector<SentEvent> events;
  std::vector<std::thread> tasks;
  HostedContext ctx;
};

// The suite's fake process pointer, set and cleared by the suite hooks.
inline zorvek::testing::FakeProcess* HostedTest::fake_ = nullptr;

}  // namespace zorvek::api::testing
