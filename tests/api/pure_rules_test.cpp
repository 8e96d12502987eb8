// The hosted client's pure rules: strict records, error rules, status and failure texts,
// the chat body, base64 audio and transcripts.
#include "api/api_config.h"
#include "api/chat_stream.h"
#include "api/conventions.h"
#include "api/records.h"
#include "api/reports.h"
#include "api/transcription.h"

#include <gtest/gtest.h>

namespace zorvek::api {
namespace {

// The smallest readable configuration: all six required string members and nothing else.
const char* kConfig =
    R"({"url":"http://x/chat","user_token":"t","model":"m","body":"{}","service_key":"s","instance_id":"i"})";

// Inserts the member before the closing brace, so the result is still one object.
std::string config_with(const std::string& member) {
  std::string text = kConfig;
  text.insert(text.size() - 1, "," + member);
  return text;
}

// Unknown members and nulls for optional members are accepted; a repeated known field is refused
// even inside user_audio, but repeated unknown fields are not; customer_id must be an integer.
TEST(HostedRecords, ConfigurationIsReadStrictly) {
  struct Case {
    std::string text;
    const char* fault;  // part of the reader's description; nullptr when readable
  } cases[] = {
      {kConfig, nullptr},
      {config_with(R"("customer_id":-5,"customer_name":null,"unknown":{"a":1})"), nullptr},
      {config_with(R"("errors":null,"user_audio":null)"), nullptr},
      {R"({"url":"u","user_token":"t","model":"m","service_key":"s","instance_id":"i"})", "missing field `body`"},
      {R"({"url":"u","user_token":"t","model":"m","body":{"a":1},"service_key":"s","instance_id":"i"})",
       "expected a string"},
      {R"({"url":null,"user_token":"t","model":"m","body":"","service_key":"s","instance_id":"i"})",
       "invalid type: null"},
      {config_with(R"("customer_id":"12")"), "expected i64"},
      {config_with(R"("customer_id":1.5)"), "expected i64"},
      {config_with(R"("model":"again")"), "duplicate field `model`"},
      {config_with(R"("user_audio":{"url":"u","model":"m","user_token":"t","user_token":"t"})"),
       "duplicate field `user_token`"},
      {config_with(R"("extra":1,"extra":2,"meta":{"a":1,"a":2})"), nullptr},
      {config_with(R"("errors":[{"includes":"a"}])"), "missing field `error`"},
      {config_with(R"("user_audio":{"url":"u","model":"m"})"), "missing field `user_token`"},
      {config_with(R"("user_audio":{"url":"u","model":"m","user_token":"t","headers":[{"key":"k","value":1}]})"),
       "expected a string"},
      {"[1]", "expected struct ApiResponseConfig"},
      {"{", "parse error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    if (!c.fault) {
      EXPECT_NO_THROW(parse_api_response_config(c.text));
      continue;
    }
    try {
      parse_api_response_config(c.text);
      ADD_FAILURE() << "read";
    } catch (const ParseError& e) {
      // Each fault is matched as a substring of the reader's description.
      EXPECT_NE(std::string(e.what()).find(c.fault), std::string::npos) << e.what();
    }
  }
  // Parsing keeps whitespace in header keys and values, and an absent fallback_user_token reads as
  // an empty optional.
  const auto read = parse_api_response_config(config_with(
      R"("errors":[{"includes":"429","error":"A"}],"user_audio":{"url":"u","model":"m","user_token":"t","fallback_url":"f","headers":[{"key":" k ","value":" v "}]})"));
  ASSERT_TRUE(read.user_audio);
  EXPECT_EQ(read.user_audio->fallback_url, "f");
  EXPECT_FALSE(read.user_audio->fallback_user_token);
  EXPECT_EQ(read.user_audio->headers.at(0).key, " k ");
  EXPECT_EQ(read.errors.at(0).error, "A");
}

// A model needs all seven members, with isAvailable a boolean; to_json writes exactly those seven
// and drops extras, and one bad entry fails the whole models list.
TEST(HostedRecords, ModelsNeedAllSevenMembersAndWriteOnlyThem) {
  const std::string ok =
      R"({"provider":"P","name":"N","id":"i","model":"m","description":"d","modality":"text+image","isAvailable":false,"extra":1})";
  EXPECT_EQ(
      to_json(parse_model(ok)).dump(),
      R"({"provider":"P","name":"N","id":"i","model":"m","description":"d","modality":"text+image","isAvailable":false})");
  EXPECT_THROW(parse_model(R"({"provider":"P","name":"N","id":"i","model":"m","description":"d","modality":"t"})"),
               ParseError);
  EXPECT_THROW(
      parse_model(
          R"({"provider":"P","name":"N","id":"i","model":"m","description":"d","modality":"t","isAvailable":"yes"})"),
      ParseError);
  EXPECT_THROW(parse_models_response(R"({"models":[)" + ok + R"(,{"provider":"P"}]})"), ParseError);
  EXPECT_THROW(parse_models_response(R"({"other":[]})"), ParseError);
  EXPECT_TRUE(parse_models_response(R"({"models":[]})").empty());
}

// to_json writes prompt_name before system_prompt and writes last_updated as null when it was
// absent; total is required, must be integral and must fit a signed 32-bit integer (2147483648 is
// one past the largest), and a prompt entry with only title, prompt and modelId is refused.
TEST(HostedRecords, PromptRecords) {
  EXPECT_EQ(to_json(parse_system_prompt_response(R"({"system_prompt":"S","prompt_name":"N","x":1})")).dump(),
            R"({"prompt_name":"N","system_prompt":"S"})");
  EXPECT_THROW(parse_system_prompt_response(R"({"prompt_name":"N"})"), ParseError);
  EXPECT_EQ(to_json(parse_prompts_response(R"({"prompts":[],"total":0})")).dump(),
            R"({"prompts":[],"total":0,"last_updated":null})");
  for (const char* bad : {R"({"prompts":[]})", R"({"prompts":[],"total":2147483648})", R"({"prompts":[],"total":1.5})",
                          R"({"prompts":[{"title":"t","prompt":"p","modelId":"m"}],"total":1})"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(parse_prompts_response(bad), ParseError);
  }
}

// Texts are tried in order against every rule, so "limit reached" finds B before "429 Too Many
// Requests" could find A; matching is case-sensitive, so "Timeout" misses "timeout"; with no
// match, a rule with empty or blank includes wins, then the first rule, and with no rules
// kDefaultErrorMessage.
TEST(HostedErrorRules, MatchTextsFirstThenTheBlankRuleThenTheFirst) {
  using Rules = std::vector<ApiConfigError>;
  struct Case {
    Rules rules;
    std::vector<std::string> texts;
    std::string expected;
  } cases[] = {
      {{{"429", "A"}, {"limit", "B"}}, {"limit reached", "429 Too Many Requests"}, "B"},
      {{{"quota", "A"}, {" ", "B"}}, {"nothing"}, "B"},
      {{{"quota", "A"}, {" ", "B"}}, {"has a blank"}, "B"},
      {{{"quota", "A"}, {"timeout", "B"}}, {"nothing"}, "A"},
      {{{"Timeout", "A"}, {"", "B"}}, {"timeout"}, "B"},
      {{{"", "empty never matches"}, {"x", "X"}}, {"abc"}, "empty never matches"},
      {{}, {"anything"}, kDefaultErrorMessage},
  };
  for (const auto& c : cases) EXPECT_EQ(map_api_error_message(c.rules, c.texts), c.expected);
}

TEST(HostedConventions, FailureAndStatusTexts) {
  // The part from " for url (" onward is dropped; a text without it is returned unchanged.
  EXPECT_EQ(send_error_text("error sending request for url (http://x/api/models): refused"), "error sending request");
  EXPECT_EQ(send_error_text("Could not connect"), "Could not connect");
  struct Case {
    long status;
    std::string body;
    const char* first;
    const char* second;
    std::string expected;
  } cases[] = {
      {500, R"({"error":"E","message":"M"})", "error", "message", "Server error (500 Internal Server Error): E"},
      {500, R"({"error":"E","message":"M"})", "message", "error", "Server error (500 Internal Server Error): M"},
      {502, "not json", "error", "message", "Server error (502 Bad Gateway): not json"},
      {400, R"({"error":{"code":1}})", "error", "message", R"(Server error (400 Bad Request): {"error":{"code":1}})"},
      {403, R"({"error":5,"message":"M"})", "error", "message", "Server error (403 Forbidden): M"},
      {599, "x", "error", "message", "Server error (599 Custom Reason): x"},
  };
  // The first named member is used when it is a string, then the second; when neither is, the raw
  // body is used; known statuses get their standard reason, and only 599 uses the given one.
  for (const auto& c : cases)
    EXPECT_EQ(server_error_text(c.status, "Custom Reason", c.body, c.first, c.second), c.expected);
  // All trailing slashes are removed.
  EXPECT_EQ(trimmed_base("http://h/base///"), "http://h/base");
}

TEST(HostedConventions, ReportsAreLoggedWithoutTheKey) {
  Json body = Json::object();
  body["service_key"] = "sk-secret";
  body["error_message"] = "boom";
  // The logged line must not contain the service key, while the message stays.
  const std::string line = redacted_report(body);
  EXPECT_EQ(line.find("sk-secret"), std::string::npos);
  EXPECT_NE(line.find("boom"), std::string::npos);
}

// A system message is always first when a system prompt is given, even an empty one; history is
// spliced in before the question; each string image becomes a JPEG data URL, empty strings
// included, while the number is skipped; the configured body's members are merged, and its stream
// false replaces the default.
TEST(HostedChatBody, MessagesImagesHistoryAndConfiguredMembers) {
  ApiResponseConfig config;
  config.model = "cfg-model";
  config.body = R"({"temperature":0.2,"stream":false})";
  ChatArgs args{"Q", std::string(), Json::array({"A", 5, "B", ""}),
                R"([{"role":"user","content":[{"type":"text","text":"h"}]}])"};
  const nlohmann::json body = build_chat_body(args, config);
  EXPECT_EQ(body, nlohmann::json::parse(R"({"model":"cfg-model","messages":[
      {"role":"system","content":""},
      {"role":"user","content":[{"type":"text","text":"h"}]},
      {"role":"user","content":[{"type":"text","text":"Q"},
        {"type":"image_url","image_url":{"url":"data:image/jpeg;base64,A"}},
        {"type":"image_url","image_url":{"url":"data:image/jpeg;base64,B"}},
        {"type":"image_url","image_url":{"url":"data:image/jpeg;base64,"}}]}],
      "stream":false,"temperature":0.2})"));

  // No system prompt, history that is not a list, a body that is not an object: nothing added.
  for (const char* extra : {"[1,2]", "", "not json"}) {
    config.body = extra;
    const nlohmann::json plain = build_chat_body({"Q", std::nullopt, Json(nullptr), R"({"role":"user"})"}, config);
    EXPECT_EQ(plain["messages"].size(), 1u);
    EXPECT_EQ(plain["stream"], true);
    EXPECT_EQ(plain.size(), 3u);
  }
  // Members of the configured body win over the built ones, so an empty messages list replaces the
  // question.
  config.body = R"({"messages":[]})";
  EXPECT_TRUE(build_chat_body({"Q", std::nullopt, Json("img"), std::nullopt}, config)["messages"].empty());
}

// Surrounding whitespace and a data URL prefix are stripped before strict decoding; each error
// gives the whole text, with the offending symbol's code and offset where there is one.
TEST(HostedAudio, Base64IsStrictWithItsFaultTexts) {
  struct Case {
    std::string text;
    std::string expected;  // decoded bytes, or the whole error
    bool ok;
  } cases[] = {
      {"SGk=", "Hi", true},
      {"  \n data:audio/wav;base64,SGVsbG8=\r\n", "Hello", true},
      {"", "", true},
      {"data:audio/wav;base64,", "", true},
      {"SG k=", "Failed to decode audio data: Invalid symbol 32, offset 2.", false},
      {"SGk", "Failed to decode audio data: Invalid padding", false},
      {"SGk==", "Failed to decode audio data: Invalid padding", false},
      {"SGl=", "Failed to decode audio data: Invalid last symbol 108, offset 2.", false},
      {"SGVsb", "Failed to decode audio data: Invalid input length: 5", false},
      {"SG=k", "Failed to decode audio data: Invalid symbol 61, offset 2.", false},
      {"SGk-", "Failed to decode audio data: Invalid symbol 45, offset 3.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.ok) {
      const auto bytes = decode_audio_base64(c.text);
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.expected);
    } else {
      try {
        decode_audio_base64(c.text);
        ADD_FAILURE() << "decoded";
      } catch (const HostedError& e) {
        EXPECT_EQ(e.what(), c.expected);
      }
    }
  }
}

// A string text member wins and a non-string one is passed over, transcription is taken before
// result, an empty text is still kept, and a body with none of these, or not an object, comes back
// unchanged.
TEST(HostedAudio, TranscriptFromTheReply) {
  struct Case {
    std::string body, expected;
  } cases[] = {
      {R"({"text":"T","result":"R"})", "T"},
      {R"({"text":5,"result":"R"})", "R"},
      {R"({"transcription":"X","result":"R"})", "X"},
      {R"({"text":""})", ""},
      {R"({"other":1})", R"({"other":1})"},
      {R"("quoted")", R"("quoted")"},
      {"plain words\n", "plain words\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(transcript_from_body(c.body), c.expected) << c.body;
}

}  // namespace
}  // namespace zorvek::api
