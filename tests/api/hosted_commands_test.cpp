// The hosted chat stream and transcription against the loopback fake service, and the
// commands as the pages call them.
#include "api/api_config.h"
#include "api/chat_stream.h"
#include "api/hosted_commands.h"
#include "api/hosted_fixture.h"
#include "api/transcription.h"
#include "lib/base64.h"

#include <gmock/gmock.h>

namespace zorvek::api::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Each test installs a configuration reply with chat_at, then calls ask or failure, then checks
// the requests the fake recorded and the events the context emitted.
class HostedChat : public HostedTest {
 protected:
  // Points the configuration's chat address at one of the fake's answers.
  void chat_at(const std::string& how, const Json& errors = Json::array()) {
    // The chat URL points under the fake's /chat/ route, so `how` chooses which canned answer the
    // fake streams; "body" is a JSON string whose members end up in the request, which is why the
    // first test finds temperature 0.2 in the sent body.
    Json config = {{"url", fake_->url() + "/chat/" + how},
                   {"user_token", "chat-token-123"},
                   {"model", "cfg-model"},
                   {"body", R"({"temperature":0.2})"},
                   {"service_key", "s"},
                   {"instance_id", "i"},
                   {"errors", errors}};
    // The context reads its configuration from this /api/response reply, so every chat call after
    // this one uses the new address and rules.
    set_reply("/api/response", 200, config.dump());
  }

  std::string ask(const std::string& stream = "s-1") {
    // Sends one fixed question with the system prompt "Be brief.", no images and no history; the
    // stream id is passed as JSON and tags every emitted event.
    return chat_stream_response(ctx, {"Hello?", std::string("Be brief."), Json(nullptr), std::nullopt}, Json(stream));
  }

  // Gives back the HostedError text; when the call succeeds instead, "(answered)" makes the failed
  // EXPECT_EQ show that plainly.
  std::string failure(const std::string& stream = "s-1") {
    try {
      ask(stream);
    } catch (const HostedError& e) {
      return e.what();
    }
    return "(answered)";
  }

  // Only chunk events are kept, so the completion event never shows up in the list.
  std::vector<std::string> chunks() {
    std::vector<std::string> out;
    for (const auto& e : events)
      if (e.name == "chat_stream_chunk") out.push_back(e.payload);
    return out;
  }

  std::vector<Json> reports() {
    // Error reports are posted from background tasks, so without draining first they might not
    // have reached the fake yet.
    drain();
    std::vector<Json> out;
    for (const auto& r : recorded("/api/error")) out.push_back(Json::parse(r["body"].get<std::string>()));
    return out;
  }
};

TEST_F(HostedChat, StreamsTaggedPiecesSavesNothingItShouldNotAndRecordsUsage) {
  chat_at("plain");
  EXPECT_EQ(ask("stream-7"), "Hosted answer from the fake.");
  // The plain answer arrives as three chunk events, and the completion event makes four.
  ASSERT_EQ(events.size(), 4u);
  for (const auto& e : events) EXPECT_EQ(e.stream, "stream-7");
  EXPECT_EQ(chunks(), (std::vector<std::string>{"Hosted ", "answer ", "from the fake."}));
  EXPECT_EQ(events.back().name, "chat_stream_complete");
  EXPECT_EQ(events.back().payload, "Hosted answer from the fake.");

  const auto chat = recorded("/chat/");
  ASSERT_EQ(chat.size(), 1u);
  // headers_of keeps the named headers in the order they were sent; service_key is asked for but
  // not expected, so the chat request must not carry it, and the token goes out as a Bearer value.
  EXPECT_EQ(headers_of(chat[0], {"Content-Type", "Authorization", "service_key"}),
            (std::vector<std::pair<std::string, std::string>>{{"Content-Type", "application/json"},
                                                              {"Authorization", "Bearer chat-token-123"}}));
  const auto body = nlohmann::json::parse(chat[0]["body"].get<std::string>());
  EXPECT_EQ(body["model"], "cfg-model");
  EXPECT_EQ(body["temperature"], 0.2);
  // The system prompt is the first message sent.
  EXPECT_EQ(body["messages"][0], nlohmann::json::parse(R"({"role":"system","content":"Be brief."})"));

  // The usage record is also posted in the background, so it is only visible after drain.
  drain();
  const auto usage = recorded("/api/activity");
  ASSERT_EQ(usage.size(), 1u);
  const Json record = Json::parse(usage[0]["body"].get<std::string>());
  EXPECT_EQ(record["ai_model"], "cfg-model");
  EXPECT_EQ(record["usage"]["total_tokens"], 18);
  // A successful answer sends no error report.
  EXPECT_TRUE(reports().empty());
}

// The awkward stream holds multibyte text, and the chunks still come out as whole characters, as
// the expected pieces show.
TEST_F(HostedChat, AnAwkwardlySplitStreamArrivesWhole) {
  chat_at("awkward");
  EXPECT_EQ(ask(), "Grüße aus 東京 🌸!");
  EXPECT_EQ(chunks(), (std::vector<std::string>{"Grüße ", "aus ", "東京 ", "🌸", "!"}));
  drain();
  EXPECT_EQ(Json::parse(recorded("/api/activity").at(0)["body"].get<std::string>())["usage"]["total_tokens"], 18);
}

TEST_F(HostedChat, FailuresAreMappedByTheRulesAndReported) {
  // A rule matches when its includes text occurs in the failure text; "overloaded" is in the
  // fake's 503 body, so the configured message replaces it.
  const Json busy = Json::array({{{"includes", "overloaded"}, {"error", "Busy, try later."}}});
  chat_at("overloaded", busy);
  EXPECT_EQ(failure(), "Busy, try later.");
  auto sent = reports();
  ASSERT_EQ(sent.size(), 1u);
  // The report carries the raw status line and body, not the mapped message the caller saw.
  EXPECT_EQ(sent[0]["error_message"], R"(503 Service Unavailable: {"error":"overloaded","message":"try later"})");
  EXPECT_EQ(sent[0]["endpoint"], "/api/chat");
  EXPECT_EQ(sent[0]["model"], "");
  // No completion event is emitted when the answer fails.
  EXPECT_FALSE(std::any_of(events.begin(), events.end(),
                           [](const auto& e) { return e.name == "chat_stream_complete"; }));

  // A stream cut part way: the pieces that came stay sent, no completion, the default message.
  call("DELETE", "/_requests");
  // events keeps every event sent since SetUp, so it is cleared before the second chat in this
  // test.
  events.clear();
  chat_at("truncated");
  // With no rules configured, the cut stream ends in kDefaultErrorMessage.
  EXPECT_EQ(failure(), kDefaultErrorMessage);
  EXPECT_EQ(chunks(), (std::vector<std::string>{"one ", "two "}));
  EXPECT_EQ(events.size(), 2u);
  ASSERT_EQ(reports().size(), 1u);
  // A stream cut part way records no usage.
  EXPECT_TRUE(recorded("/api/activity").empty());

  // An address nothing listens on: the rules see the description and the normalised address.
  call("DELETE", "/_requests");
  // Nothing listens on port 1 of the loopback address, so the send fails; the URL is given with an
  // upper-case scheme, yet the rule that matches spells the scheme in lower case and keeps the
  // path's "Chat", so only the scheme is normalised in the text the rules see.
  Json config = {{"url", "HTTP://127.0.0.1:1/Chat"},
                 {"user_token", "t"},
                 {"model", "m"},
                 {"body", ""},
                 {"service_key", "s"},
                 {"instance_id", "i"},
                 {"errors", Json::array({{{"includes", "http://127.0.0.1:1/Chat"}, {"error", "Unreachable"}}})}};
  set_reply("/api/response", 200, config.dump());
  EXPECT_EQ(failure(), "Unreachable");
  ASSERT_EQ(reports().size(), 1u);
}

// The chat goes where the service's configuration sends it, redirects included; the
// configuration's token stays with the address it was given for: another host or another port
// gets the request without it.
TEST_F(HostedChat, ARedirectToAnotherOriginDoesNotCarryTheToken) {
  // A second fake process listens on its own port, giving the redirect another origin.
  zorvek::testing::FakeProcess other("fake-hosted-service.mjs");
  const std::string port = std::to_string(fake_->port());
  // The first target keeps the fake's port but names localhost, which is another host; the second
  // is another port; each target must receive the redirected request without the token.
  for (const auto& [target, arrivals] :
       {std::pair{"http://localhost:" + port, fake_}, std::pair{other.url(), &other}}) {
    SCOPED_TRACE(target);
    call("DELETE", "/_requests");
    // A 307 from /chat/hop sends the client on to /chat/plain at the target.
    set_reply("/chat/hop", 307, "", {{"Location", target + "/chat/plain"}});
    chat_at("hop");
    EXPECT_EQ(ask(), "Hosted answer from the fake.");
    std::vector<Json> arrived;
    for (auto& r : Json::parse(call_at(*arrivals, "GET", "/_requests")))
      if (r["path"] == "/chat/plain") arrived.push_back(r);
    ASSERT_EQ(arrived.size(), 1u);
    // Both spellings are checked, because headers_of matches names by exact case.
    EXPECT_TRUE(headers_of(arrived[0], {"Authorization", "authorization"}).empty());
    // The first hop, which went to the configured address, did carry the Authorization header.
    EXPECT_EQ(headers_of(recorded("/chat/hop").at(0), {"Authorization"}).size(), 1u);
  }
}

TEST_F(HostedChat, AStreamThatGoesSilentEndsAtTheIdleLimit) {
  // The idle limit is cut to 300 ms so the stalled stream fails quickly; the report text includes
  // that limit in milliseconds.
  ctx.stream_idle_limit = std::chrono::milliseconds(300);
  chat_at("stall", Json::array({{{"includes", "sent nothing"}, {"error", "The answer stopped."}}}));
  EXPECT_EQ(failure(), "The answer stopped.");
  const auto sent = reports();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_THAT(sent[0]["error_message"].get<std::string>(), HasSubstr("sent nothing for 300 ms"));
}

TEST_F(HostedChat, ConfigurationFailuresAreNeitherMappedNorReported) {
  // A failing configuration fetch surfaces as the server error text and never reaches the
  // configured rules or the error report.
  set_reply("/api/response", 500, R"({"error":"no plan"})");
  EXPECT_EQ(failure(), "Server error (500 Internal Server Error): no plan");
  std::filesystem::remove(temp.path() / "data" / "secure_storage.json");
  env.clear();  // the credentials are read before the environment
  // With the storage file removed and the environment empty, no credentials can be found, and the
  // error names the file it looked for.
  EXPECT_EQ(failure(), no_credentials_text(temp.path() / "data" / "secure_storage.json"));
  EXPECT_TRUE(reports().empty());
}

// Each test sets the configuration's user_audio section and calls transcribe_audio with a base64
// data URL.
class HostedTranscription : public HostedTest {
 protected:
  void audio_config(const Json& user_audio) {
    Json config = {{"url", "u"}, {"user_token", "t"},  {"model", "m"},
                   {"body", ""}, {"service_key", "s"}, {"instance_id", "i"}};
    // A null argument leaves user_audio out of the configuration entirely.
    if (!user_audio.is_null()) config["user_audio"] = user_audio;
    set_reply("/api/response", 200, config.dump());
  }
  // An address under the fake's /stt/ route; `how` picks the fake's canned answer.
  std::string stt(const std::string& how) { return fake_->url() + "/stt/" + how; }

  std::string failure(const std::string& audio) {
    try {
      transcribe_audio(ctx, audio);
    } catch (const HostedError& e) {
      return e.what();
    }
    return "(transcribed)";
  }

  // Seven bytes wrapped as a data URL; the uploaded file part reports size 7.
  const std::string wav = "data:audio/wav;base64," +
                          base64::encode(std::vector<std::uint8_t>{'R', 'I', 'F', 'F', 0, 1, 2});
};

TEST_F(HostedTranscription, UploadsTheAudioAsAFormAndAnswersTheTranscript) {
  // The headers list checks three rules: keys are trimmed while values keep their spaces, a blank
  // key is dropped, and repeated keys are all sent in order.
  audio_config({{"url", stt("ok")},
                {"model", "whisper"},
                {"user_token", "stt-token"},
                {"headers", Json::array({{{"key", " language "}, {"value", " en "}},
                                         {{"key", "  "}, {"value", "x"}},
                                         {{"key", "language"}, {"value", "de"}}})}});
  EXPECT_EQ(transcribe_audio(ctx, wav).dump(),
            R"({"success":true,"transcription":"Transcribed by the fake hosted service.","error":null})");
  const auto sent = recorded("/stt/");
  ASSERT_EQ(sent.size(), 1u);
  // The upload carries only the Bearer token, with neither service_key nor machine_id among the
  // headers checked.
  EXPECT_EQ(headers_of(sent[0], {"Authorization", "service_key", "machine_id"}),
            (std::vector<std::pair<std::string, std::string>>{{"Authorization", "Bearer stt-token"}}));
  EXPECT_THAT(sent[0]["headers"]["content-type"].get<std::string>(), StartsWith("multipart/form-data; boundary="));
  // The form sends the file part first, then the model, then one field for each configured header.
  EXPECT_EQ(sent[0]["form"], Json::parse(R"([
      {"name":"file","fileName":"audio.wav","type":"audio/wav","size":7,"base64":"UklGRgABAg=="},
      {"name":"model","value":"whisper"},
      {"name":"language","value":" en "},
      {"name":"language","value":"de"}])"));
}

TEST_F(HostedTranscription, FallsBackAndReportsOnlyWhenEverythingFailed) {
  // The primary address fails and the fallback answers; the fallback is given no model of its own,
  // so the second upload still sends primary-model.
  audio_config({{"url", stt("fail")},
                {"model", "primary-model"},
                {"user_token", "t1"},
                {"fallback_url", stt("plain")},
                {"fallback_user_token", "t2"}});
  // The fallback's reply text is returned as it came, trailing newline included.
  EXPECT_EQ(transcribe_audio(ctx, wav)["transcription"], "Transcribed by the fake hosted service.\n");
  auto sent = recorded("/stt/");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1]["form"][1]["value"], "primary-model");
  drain();
  // One upload succeeded, so no error report is sent.
  EXPECT_TRUE(recorded("/api/error").empty());

  call("DELETE", "/_requests");
  // A fallback address without a fallback token counts as not configured: only the primary upload
  // happens, and the report joins both causes.
  audio_config({{"url", stt("fail")}, {"model", "m"}, {"user_token", "t1"}, {"fallback_url", stt("ok")}});
  EXPECT_EQ(failure(wav), kTranscriptionFailedText);
  EXPECT_EQ(recorded("/stt/").size(), 1u);
  drain();
  const auto reports = recorded("/api/error");
  ASSERT_EQ(reports.size(), 1u);
  const Json report = Json::parse(reports[0]["body"].get<std::string>());
  EXPECT_EQ(
      report["error_message"],
      "Primary: Transcription request returned 500 Internal Server Error with body: fail down | Fallback: fallback "
      "not configured");
  EXPECT_EQ(report["endpoint"], "/api/transcribe");
}

TEST_F(HostedTranscription, ChecksComeBeforeAnyUpload) {
  // Without user_audio the call fails as not configured before the audio is even decoded, since
  // the text given is not base64.
  audio_config(nullptr);
  EXPECT_EQ(failure("not base64 at all"), kTranscriptionNotConfiguredText);
  audio_config({{"url", stt("ok")}, {"model", "m"}, {"user_token", "t"}});
  // Decoding comes before any upload, and neither failure is reported.
  EXPECT_EQ(failure("SGk"), "Failed to decode audio data: Invalid padding");
  EXPECT_TRUE(recorded("/stt/").empty());
  drain();
  EXPECT_TRUE(recorded("/api/error").empty());
}

// The commands as the pages call them, through the dispatcher.
class InlineRunner : public TaskRunner {
 public:
  // Runs each task at once on the calling thread, so the dispatcher's reply callback has already
  // run when dispatch returns.
  void post(std::function<void()> task) override { task(); }
};

class HostedCommandTable : public HostedChat {
 protected:
  Reply run(const std::string& name, Json args) {
    // This failure remains only if the dispatcher never calls back.
    Reply out = Reply::failure("(no answer)");
    dispatcher.dispatch(name, std::move(args), Caller{"main"}, [&](Reply r) { out = std::move(r); });
    return out;
  }
  InlineRunner runner;
  Dispatcher dispatcher{runner};
};

TEST_F(HostedCommandTable, EveryHostedCommandAnswers) {
  // Registers the hosted commands on the dispatcher against this fixture's context; the expected
  // values below come from the fake's canned replies.
  bind_hosted_commands(dispatcher, ctx);
  chat_at("plain");
  Reply chat = run("chat_stream_response", {{"userMessage", "Hi"}, {"streamId", "from-page"}});
  ASSERT_TRUE(chat.ok()) << chat.error();
  EXPECT_EQ(chat.value(), "Hosted answer from the fake.");
  // The streamId given by the page becomes the tag on the emitted events.
  EXPECT_EQ(events.front().stream, "from-page");
  EXPECT_EQ(run("fetch_models", Json::object()).value().size(), 2u);
  EXPECT_EQ(run("get_activity", Json::object()).value()["total_tokens_used"], 42);
  EXPECT_EQ(run("fetch_prompts", Json::object()).value()["prompts"][0]["modelName"], "Fake Vision");
  EXPECT_EQ(run("create_system_prompt", {{"userPrompt", "x"}}).value()["prompt_name"], "Helper");
  EXPECT_EQ(run("secure_storage_get", Json::object()).value()["instance_id"], "inst-1");
  // A save with a key outside the accepted set is refused with the key named.
  EXPECT_EQ(run("secure_storage_save", {{"items", Json::array({{{"key", "bad"}, {"value", "v"}}})}}).error(),
            "Invalid storage key: bad");
  // Removing the instance id must come before the transcribe call, which then fails because the
  // instance id is gone.
  EXPECT_TRUE(run("secure_storage_remove", {{"keys", Json::array({"drobel_instance_id"})}}).ok());
  EXPECT_EQ(run("transcribe_audio", {{"audioBase64", "SGk="}}).error(), "Instance ID not found");
}

}  // namespace
}  // namespace zorvek::api::testing
