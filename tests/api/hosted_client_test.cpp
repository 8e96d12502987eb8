// The hosted client against the loopback fake service: what each request sends, and how
// each failure becomes the command's text.
#include "api/account_requests.h"
#include "api/api_config.h"
#include "api/hosted_fixture.h"
#include "api/reports.h"
#include "fakes/raw_http_server.h"
#include "fakes/redirect_framings.h"
#include "fakes/stalling_server.h"
#include "lib/base64.h"
#include "lib/utf8.h"

#include <gmock/gmock.h>

#include <atomic>

namespace zorvek::api::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Headers = std::vector<std::pair<std::string, std::string>>;

// The header names the checks compare; headers_of is given this set, so any other header in a
// recorded request stays out of the comparison.
const std::set<std::string> kOurHeaders = {"Content-Type", "Authorization", "service_key", "instance", "instance_name",
                                           "machine_id",   "app_version",   "provider",    "model"};

// Runs f and returns the text of the HostedError it throws, or "(no failure)" when it returns
// normally; other exception types propagate.
template <class F>
std::string failure_of(F&& f) {
  try {
    f();
  } catch (const HostedError& e) {
    return e.what();
  }
  return "(no failure)";
}

// An empty subclass that gives these tests their own suite name; ctx, env, fake_, temp,
// machine_file and the helpers used below come from HostedTest.
class HostedRequests : public HostedTest {};

TEST_F(HostedRequests, EachRequestSendsItsHeadersInOrder) {
  const std::string model_json =
      R"({"provider":"Fakely","name":"N","id":"i","model":"fake-vision-1","description":"d","modality":"text+image","isAvailable":true})";
  // ASSERT_FALSE expects save to report no error, so every case below runs with a model selection
  // stored.
  ASSERT_FALSE(ctx.settings.save({{"selected_drobel_model", model_json}}));
  // machine() gives the value every case expects in the machine_id header.
  const std::string m = machine();
  const std::pair<std::string, std::string> json{"Content-Type", "application/json"},
      auth{"Authorization", "Bearer access-secret"}, key{"service_key", "sk-secret"}, inst{"instance", "inst-1"},
      mid{"machine_id", m}, ver{"app_version", "9.8.7"};
  // Each case names one request, the call that makes it, and the method, path and exact header
  // list it must produce.
  struct Case {
    const char* what;
    std::function<void()> run;
    std::string method, path;
    Headers headers;
  } cases[] = {
      {"configuration",
       [&] { fetch_api_response_config(ctx, "Fakely", "fake-vision-1"); },
       "GET",
       "/api/response",
       {json, auth, key, inst, mid, {"provider", "Fakely"}, {"model", "fake-vision-1"}}},
      {"configuration without a model",
       [&] { fetch_api_response_config(ctx, std::nullopt, std::nullopt); },
       "GET",
       "/api/response",
       {json, auth, key, inst, mid}},
      {"models", [&] { fetch_models(ctx); }, "POST", "/api/models", {json, auth, key, inst, mid, ver}},
      {"activity",
       [&] { get_activity(ctx); },
       "GET",
       "/api/activity",
       {auth, key, {"instance_name", "inst-1"}, mid, ver}},
      {"prompt generation",
       [&] { create_system_prompt(ctx, "  a tutor "); },
       "POST",
       "/api/prompt",
       {json, auth, key, inst, mid, ver}},
      {"prompt gallery", [&] { fetch_prompts(ctx); }, "POST", "/api/prompts", {json, auth}},
      {"error report",
       [&] { report_api_error(ctx, "boom", "/api/chat", std::nullopt, std::nullopt); },
       "POST",
       "/api/error",
       {auth, json}},
      {"usage record", [&] { user_activity(ctx, "cfg", "9.8.7", std::nullopt); }, "POST", "/api/activity", {auth, json}},
  };
  // The fake's record is cleared before each call, so each case must produce exactly one request.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    call("DELETE", "/_requests");
    c.run();
    const auto got = recorded();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["method"], c.method);
    EXPECT_EQ(got[0]["path"], c.path);
    // Headers are compared as an ordered list, so a case fails if the order differs or if a header
    // missing from its list is sent.
    EXPECT_EQ(headers_of(got[0], kOurHeaders), c.headers);
  }
  call("DELETE", "/_requests");
  // The prompt body keeps the user text as given, leading and trailing spaces included.
  create_system_prompt(ctx, "  a tutor ");
  EXPECT_EQ(recorded()[0]["body"], R"({"user_prompt":"  a tutor "})");
}

TEST_F(HostedRequests, ReportAndUsageBodies) {
  // Three requests are sent in this order and read back by index: one error report, then a usage
  // record with usage and one without.
  report_api_error(ctx, "boom", "/api/transcribe", std::nullopt, std::nullopt);
  user_activity(ctx, "cfg-model", "9.8.7", Json{{"total_tokens", 3}});
  user_activity(ctx, "cfg-model", "9.8.7", std::nullopt);
  const auto got = recorded();
  ASSERT_EQ(got.size(), 3u);
  // With no model selected and none passed by the caller, model and provider are sent as empty
  // strings.
  EXPECT_EQ(
      got[0]["body"],
      R"({"machine_id":")" + machine() +
          R"(","error_message":"boom","app_version":"9.8.7","instance":"inst-1","service_key":"sk-secret","endpoint":"/api/transcribe","model":"","provider":""})");
  EXPECT_EQ(got[1]["body"], R"({"service":"sk-secret","instance":"inst-1","machine_id":")" + machine() +
                                R"(","app_version":"9.8.7","ai_model":"cfg-model","usage":{"total_tokens":3}})");
  // A null usage leaves the member out of the body instead of sending null.
  EXPECT_EQ(Json::parse(got[2]["body"].get<std::string>()).contains("usage"), false);

  // With a model chosen, the report names it when the caller gives none, and so does the record.
  ASSERT_FALSE(ctx.settings.save(
      {{"selected_drobel_model",
        R"({"provider":"P","name":"N","id":"i","model":"chosen","description":"d","modality":"t","isAvailable":true})"}}));
  call("DELETE", "/_requests");
  report_api_error(ctx, "boom", "/api/chat", std::nullopt, std::nullopt);
  user_activity(ctx, "cfg-model", "9.8.7", std::nullopt);
  const auto again = recorded();
  EXPECT_EQ(Json::parse(again[0]["body"].get<std::string>())["model"], "chosen");
  EXPECT_EQ(Json::parse(again[0]["body"].get<std::string>())["provider"], "P");
  EXPECT_EQ(Json::parse(again[1]["body"].get<std::string>())["ai_model"], "chosen");
}

TEST_F(HostedRequests, EnvironmentCredentialsAndMachineChecksComeInOrder) {
  // The environment of a running program does not change: the texts say where to set it, and
  // that it takes a new start (not a new build).
  const std::string no_endpoint =
      "APP_ENDPOINT environment variable not set. Set it in the environment Zorvek is started from, then start "
      "Zorvek again.";
  const std::string no_token =
      "API_ACCESS_KEY environment variable not set. Set it in the environment Zorvek is started from, then start "
      "Zorvek again.";
  // With the environment empty, the endpoint is checked first, so both requests fail on it before
  // the token is considered.
  env.clear();
  EXPECT_EQ(failure_of([&] { fetch_models(ctx); }), no_endpoint);
  EXPECT_EQ(failure_of([&] { fetch_prompts(ctx); }), no_endpoint);
  env["APP_ENDPOINT"] = fake_->url();
  EXPECT_EQ(failure_of([&] { get_activity(ctx); }), no_token);
  // A token that is not valid text is treated the same as an unset one.
  env["API_ACCESS_KEY"] = "\xFF not unicode";
  EXPECT_EQ(failure_of([&] { create_system_prompt(ctx, "x"); }), no_token);
  // The error report throws nothing here, yet it sends nothing either, as the empty record shows.
  report_api_error(ctx, "x", "/api/chat", std::nullopt, std::nullopt);
  EXPECT_TRUE(recorded().empty());
  env["API_ACCESS_KEY"] = "access-secret";

  // No settings file: the list still goes out with empty credentials, the gallery needs none,
  // the others stop before sending.
  const auto settings_file = temp.path() / "data" / "secure_storage.json";
  // Removing the file leaves no stored credentials for the rest of this block.
  std::filesystem::remove(settings_file);
  const std::string no_credentials =
      "No hosted service credentials are stored. Write your service_key and "
      "instance_id into " +
      settings_file.string() + " (see \"The hosted service\" in the README).";
  EXPECT_EQ(failure_of([&] { get_activity(ctx); }), no_credentials);
  EXPECT_EQ(failure_of([&] { create_system_prompt(ctx, "x"); }), no_credentials);
  EXPECT_EQ(failure_of([&] { fetch_api_response_config(ctx, {}, {}); }), no_credentials);
  // The model list is still fetched and yields the fake's two entries.
  EXPECT_EQ(fetch_models(ctx).size(), 2u);
  fetch_prompts(ctx);
  report_api_error(ctx, "x", "/api/chat", std::nullopt, std::nullopt);
  auto got = recorded();
  // Only the list and the gallery reach the fake; the error report again sends nothing.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(headers_of(got[0], {"service_key", "instance"}), (Headers{{"service_key", ""}, {"instance", ""}}));

  // Both values null: the key is missing first.
  ASSERT_FALSE(ctx.settings.save({}));
  EXPECT_EQ(failure_of([&] { get_stored_credentials(ctx); }),
            "Service key not found in the settings file " + settings_file.string() + ": write your service_key there.");
  // An empty service key counts as present, so the instance is the next value reported missing.
  ASSERT_FALSE(ctx.settings.save({{"drobel_service_key", ""}}));
  EXPECT_EQ(failure_of([&] { get_stored_credentials(ctx); }), "Instance ID not found");
  // Empty stored strings are read back as they are, not refused.
  store_credentials("", "");
  EXPECT_EQ(get_stored_credentials(ctx).service_key, "");

  // An empty machine id: the list sends an empty one, the usage query refuses.
  std::ofstream(machine_file, std::ios::trunc) << "\n";
  call("DELETE", "/_requests");
  fetch_models(ctx);
  // A machine file that holds only a newline gives an empty machine_id header on the list request.
  EXPECT_EQ(headers_of(recorded()[0], {"machine_id"}), (Headers{{"machine_id", ""}}));
  // Requests that need the machine id fail with kNoMachineIdText instead of sending.
  EXPECT_EQ(failure_of([&] { get_activity(ctx); }), kNoMachineIdText);
  EXPECT_EQ(failure_of([&] { fetch_api_response_config(ctx, {}, {}); }), kNoMachineIdText);
}

TEST_F(HostedRequests, TheMachineIdIsAStableHashNeverTheIdItself) {
  const std::string id = machine();
  // The value has a fixed length of 64 characters; reading machine_file again gives the same
  // value, and a missing file gives nothing.
  EXPECT_EQ(id.size(), 64u);
  EXPECT_EQ(id.find("0123456789abcdef0123456789abcdef"), std::string::npos);
  EXPECT_EQ(machine_identifier(machine_file), id);
  EXPECT_FALSE(machine_identifier(temp.path() / "missing"));
}

TEST_F(HostedRequests, TrailingSlashesOfTheBaseAddress) {
  env["APP_ENDPOINT"] = fake_->url() + "/";
  failure_of([&] { fetch_models(ctx); });  // the fake knows no "//api/models"
  get_activity(ctx);
  report_api_error(ctx, "x", "/api/chat", std::nullopt, std::nullopt);
  std::vector<std::string> paths;
  for (const auto& r : recorded()) paths.push_back(r["path"]);
  // The trailing slash is not trimmed for the model list, which goes to a double-slash path, while
  // the activity query and the error report reach single-slash paths.
  EXPECT_THAT(paths, ElementsAre("//api/models", "/api/activity", "/api/error"));
}

TEST_F(HostedRequests, FailedRepliesBecomeServerErrorsAndUnreadableOnesParseFailures) {
  // A route key is either a bare path or a method followed by a path.
  set_reply("/api/models", 500, R"({"error":"E","message":"M"})");
  set_reply("GET /api/activity", 500, R"({"error":"E","message":"M"})");
  // The models failure quotes the error member, while the activity failure quotes message even
  // though error is present.
  EXPECT_EQ(failure_of([&] { fetch_models(ctx); }), "Server error (500 Internal Server Error): E");
  EXPECT_EQ(failure_of([&] { get_activity(ctx); }), "Server error (500 Internal Server Error): M");
  set_reply("/api/prompts", 403, R"({"error":"E"})");
  EXPECT_EQ(failure_of([&] { fetch_prompts(ctx); }), "Server error (403 Forbidden): E");
  // A body that is not JSON is passed on as the failure text.
  set_reply("/api/response", 502, "gateway down");
  EXPECT_EQ(failure_of([&] { fetch_api_response_config(ctx, {}, {}); }),
            "Server error (502 Bad Gateway): gateway down");

  // A 200 reply whose model lacks required members fails to parse instead of being returned
  // partly.
  set_reply("/api/models", 200, R"({"models":[{"provider":"P"}]})");
  EXPECT_THAT(failure_of([&] { fetch_models(ctx); }), StartsWith("Failed to parse models response: "));
  set_reply("GET /api/activity", 200, "plain text");
  EXPECT_THAT(failure_of([&] { get_activity(ctx); }), StartsWith("Failed to parse activity response: "));
  // Passed on as the service wrote it, member order included; only a byte-order mark goes.
  set_reply("GET /api/activity", 200, "\xEF\xBB\xBF [1, {\"b\": 2, \"a\": \"\u00e9\"}] ");
  // The leading mark is removed, but the surrounding spaces stay.
  EXPECT_EQ(get_activity(ctx), " [1, {\"b\": 2, \"a\": \"\u00e9\"}] ");
  set_reply("/api/response", 200, R"({"url":"u"})");
  EXPECT_THAT(failure_of([&] { fetch_api_response_config(ctx, {}, {}); }),
              StartsWith("Failed to parse API config response: "));
  set_reply("/api/prompt", 200, R"({"prompt_name":"N"})");
  EXPECT_THAT(failure_of([&] { create_system_prompt(ctx, "x"); }),
              StartsWith("Failed to parse system prompt response: "));
}

// A service that stops answering fails a request after the silence limit, so no page waits for
// ever; the limit is generous in the program.
TEST_F(HostedRequests, AServiceThatStopsAnsweringFailsAfterTheSilenceLimit) {
  // The default context waits five minutes; the test shortens the limit to one second so it
  // finishes quickly.
  EXPECT_EQ(HostedContext{}.reply_silence_limit, std::chrono::minutes(5));
  ctx.reply_silence_limit = std::chrono::seconds(1);
  zorvek::testing::StallingServer silent;
  env["APP_ENDPOINT"] = silent.url();
  // Each request names its own step in the prefix and states the silence limit in seconds.
  EXPECT_EQ(failure_of([&] { fetch_models(ctx); }), "Failed to make models request: The server sent nothing for 1 s");
  EXPECT_EQ(failure_of([&] { fetch_prompts(ctx); }), "Failed to make prompts request: The server sent nothing for 1 s");
  EXPECT_EQ(failure_of([&] { get_activity(ctx); }), "Failed to request activity: The server sent nothing for 1 s");
}

// Results carry their members in the order the pages are promised, whatever order the service
// wrote them in; members the records do not name are dropped.
TEST_F(HostedRequests, ResultsCarryTheirMembersInTheirOwnOrder) {
  // The fake writes the members in reverse order and adds one the record does not name.
  set_reply("/api/models", 200,
            R"({"models":[{"isAvailable":true,"modality":"text","extra":1,"description":"d","model":"m","id":"i",)"
            R"("name":"N","provider":"P"}]})");
  EXPECT_EQ(
      fetch_models(ctx).dump(),
      R"([{"provider":"P","name":"N","id":"i","model":"m","description":"d","modality":"text","isAvailable":true}])");
  set_reply("/api/prompts", 200,
            R"({"total":1,"prompts":[{"modelName":"MN","modelId":"MI","prompt":"p","title":"t"}],"extra":[]})");
  // A missing last_updated is written as null instead of being left out.
  EXPECT_EQ(to_json(fetch_prompts(ctx)).dump(),
            R"({"prompts":[{"title":"t","prompt":"p","modelId":"MI","modelName":"MN"}],"total":1,"last_updated":null})");
}

// A service answering in Latin-1: its texts are read as text, each bad byte one replacement
// character, so the message still reaches the page; a reply that is not UTF-8 where JSON is
// expected fails to parse with a description that is itself valid text.
TEST_F(HostedRequests, RepliesThatAreNotUtf8AreReadWithReplacements) {
  const std::string latin1 =
      "{\"error\": \"quota \xE9puis\xE9"
      "e\"}";
  // The fake sends these bytes as they are ("GET%20" names one method's route).
  const auto reply_bytes = [&](const std::string& route, int status) {
    // The body is sent base64-encoded so the fake returns the raw bytes unchanged.
    const std::vector<std::uint8_t> bytes(latin1.begin(), latin1.end());
    call("PUT", "/_replies" + route, Json({{"status", status}, {"bodyBase64", base64::encode(bytes)}}).dump());
  };
  const std::pair<const char*, std::function<void()>> requests[] = {
      {"/api/models", [&] { fetch_models(ctx); }},
      {"GET%20/api/activity", [&] { get_activity(ctx); }},
      {"/api/prompts", [&] { fetch_prompts(ctx); }},
  };
  for (const auto& [route, request] : requests) {
    SCOPED_TRACE(route);
    // Status 500 exercises the message path and status 200 the parse path, for each route in turn.
    reply_bytes(route, 500);
    EXPECT_EQ(failure_of(request),
              "Server error (500 Internal Server Error): quota \xEF\xBF\xBDpuis\xEF\xBF\xBD"
              "e");
    reply_bytes(route, 200);
    const std::string parse_failure = failure_of(request);
    EXPECT_THAT(parse_failure, HasSubstr("response: "));
    // utf8::is_valid confirms that the description carries no invalid byte.
    EXPECT_TRUE(utf8::is_valid(parse_failure)) << parse_failure;
  }
}

TEST_F(HostedRequests, SendFailuresAndRedirectsThatWouldCarryTheCredentials) {
  // Port 1 on loopback is given as an address where sending fails, which brings out each request's
  // send-failure prefix.
  env["APP_ENDPOINT"] = "http://127.0.0.1:1";
  EXPECT_THAT(failure_of([&] { fetch_models(ctx); }), StartsWith("Failed to make models request: "));
  EXPECT_THAT(failure_of([&] { get_activity(ctx); }), StartsWith("Failed to request activity: "));
  EXPECT_THAT(failure_of([&] { fetch_api_response_config(ctx, {}, {}); }), StartsWith("Failed to fetch API config: "));

  env["APP_ENDPOINT"] = fake_->url();
  // A line break in the stored key is refused before anything is sent, as the empty record
  // confirms.
  store_credentials("sk-secret\r\nX-Injected: 1", "inst-1");
  EXPECT_EQ(failure_of([&] { fetch_models(ctx); }),
            "Failed to make models request: Header service_key has a value with control characters");
  EXPECT_TRUE(recorded().empty());
  store_credentials("sk-secret", "inst-1");

  // No redirect is followed, not even within the service's own address, and the text says so.
  const std::string port = std::to_string(fake_->port());
  // Both a localhost name and the fake's own address are tried, so no spelling of the service's
  // address is followed.
  for (const std::string& to : {"http://localhost:" + port + "/api/prompts", fake_->url() + "/api/prompts"}) {
    SCOPED_TRACE(to);
    set_reply("/api/models", 307, "", {{"Location", to}});
    EXPECT_EQ(failure_of([&] { fetch_models(ctx); }),
              "Failed to make models request: The server at " + fake_->url() +
                  " answered 307 Temporary Redirect and redirected the request to " + to.substr(0, to.find("/api")) +
                  ". Redirects are not followed here, so the request was not sent there.");
    // The redirect target's path receives nothing.
    EXPECT_TRUE(recorded("/api/prompts").empty());
  }
}

// The requests that carry the stored credentials follow no redirect however its head ends (cut
// off by the closed connection, over HTTP/1.0 or 1.1): the text names where it led, and nothing
// at all reaches that address.
TEST_F(HostedRequests, ARedirectIsNotFollowedHoweverItsHeadEnds) {
  // A second server on another loopback address serves as a redirect target outside the service.
  zorvek::testing::RawHttpServer elsewhere(
      [](const std::string&) { return "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}"; }, "127.0.0.2");
  // Holds the framing the service answers with; the loop points it at each entry of
  // kRedirectFramings in turn.
  std::atomic<const zorvek::testing::RedirectFraming*> framing = nullptr;
  zorvek::testing::RawHttpServer service([&](const std::string&) {
    return framing.load()->with_location(elsewhere.url() + "/api/models");
  });
  env["APP_ENDPOINT"] = service.url();
  const std::pair<const char*, std::function<void()>> requests[] = {
      {"Failed to make models request: ", [&] { fetch_models(ctx); }},
      {"Failed to request activity: ", [&] { get_activity(ctx); }},
  };
  for (const auto& each : zorvek::testing::kRedirectFramings) {
    framing = &each;
    for (const auto& [sentence, request] : requests) {
      SCOPED_TRACE(std::string(each.name) + ", " + sentence);
      const std::string failure = failure_of(request);
      const std::string status = std::to_string(each.status) + " " + each.reason;
      // When the framing cuts off the Location header, the failure is reported as a server error
      // carrying only the status.
      if (each.location_cut()) {
        EXPECT_THAT(failure, StartsWith("Server error (" + status + ")"));
        continue;
      }
      EXPECT_EQ(failure, std::string(sentence) + "The server at " + service.url() + " answered " + status +
                             " and redirected the request to " + elsewhere.url() +
                             ". Redirects are not followed here, so the request was not sent there.");
    }
  }
  // Each framing gets two connections, one per request, and the other server gets none at all.
  EXPECT_EQ(service.connections(), 2 * zorvek::testing::kRedirectFramingCount);
  EXPECT_EQ(elsewhere.connections(), 0);
}

}  // namespace
}  // namespace zorvek::api::testing
