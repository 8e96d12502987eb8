// The HTTP plug-in against the loopback fake provider (a Node process started per suite).
#include "fakes/fake_process.h"
#include "fakes/raw_http_server.h"
#include "fakes/redirect_framings.h"
#include "fakes/stalling_server.h"
#include "lib/base64.h"
#include "http/http_client.h"
#include "http/http_commands.h"
#include "http/redirects.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

namespace zorvek::http {
namespace {

using testing::FakeProcess;

// Where a Location sends a request, and whether that is the request's own origin: read as
// libcurl reads it, with default ports, case and relative forms taken into account.
TEST(RedirectTargets, AreTheOriginOfTheRequestOnlyWhenSchemeHostAndPortAllMatch) {
  struct Case {
    const char* from;
    const char* location;
    const char* target_origin;  // nullptr: the Location cannot be read
    bool same;
  };
  const Case cases[] = {
      {"https://api.example.com/v1/chat", "/v2/chat", "https://api.example.com", true},
      {"https://api.example.com/v1/chat", "chat2", "https://api.example.com", true},
      {"https://api.example.com/v1/chat", "HTTPS://API.Example.COM:443/v1", "https://api.example.com", true},
      {"http://127.0.0.1:8080/x", "//127.0.0.1:8080/y", "http://127.0.0.1:8080", true},
      {"https://api.example.com/v1", "http://api.example.com/v1", "http://api.example.com", false},
      {"http://api.example.com/v1", "https://api.example.com/v1", "https://api.example.com", false},
      {"https://api.example.com/v1", "https://api.example.com:8443/v1", "https://api.example.com:8443", false},
      {"https://api.example.com/v1", "//eu.api.example.com/v1", "https://eu.api.example.com", false},
      {"https://api.example.com/v1", "https://user:pw@evil.example/?key=1", "https://evil.example", false},
      {"https://api.example.com/v1", "https://api.example.com./v1", "https://api.example.com.", false},
      {"http://127.0.0.1:8080/x", "http://localhost:8080/x", "http://localhost:8080", false},
      {"https://api.example.com/v1", "ftp://api.example.com/v1", "ftp://api.example.com", false},
      {"https://api.example.com/v1", "http://[::1", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.location);
    const auto target = redirect_target(c.from, c.location);
    const auto origin = target ? origin_of(*target) : std::nullopt;
    if (!c.target_origin) {
      EXPECT_FALSE(origin.has_value());
      continue;
    }
    ASSERT_TRUE(origin.has_value());
    EXPECT_EQ(origin->text(), c.target_origin);
    EXPECT_EQ(origin == origin_of(c.from), c.same);
  }
}

class HttpClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fake_ = new FakeProcess("fake-ai-provider.mjs"); }
  static void TearDownTestSuite() {
    delete fake_;
    fake_ = nullptr;
  }

  static std::string url(const std::string& path) { return fake_->url() + path; }

  // Reads a body to its end, checking every chunk against the size limit.
  static std::string read_all(HttpClient& client, std::uint32_t rid, std::size_t max_chunk = SIZE_MAX) {
    std::string body;
    for (;;) {
      BodyChunk chunk = client.read_body(rid);
      EXPECT_LE(chunk.data.size(), max_chunk);
      body += chunk.data;
      if (chunk.done) return body;
      EXPECT_FALSE(chunk.data.empty());
    }
  }

  // The fake's record of the requests it received.
  static nlohmann::json recorded() {
    HttpClient client;
    auto rid = client.fetch({"GET", url("/_requests"), {}, std::nullopt});
    client.send(rid);
    return nlohmann::json::parse(read_all(client, rid));
  }

  static void clear_record() {
    HttpClient client;
    auto rid = client.fetch({"DELETE", url("/_requests"), {}, std::nullopt});
    client.send(rid);
    read_all(client, rid);
  }

  void SetUp() override { clear_record(); }

  static FakeProcess* fake_;
};

FakeProcess* HttpClientTest::fake_ = nullptr;

TEST_F(HttpClientTest, StreamsAnEventStreamInBoundedChunksAndSendsTheRequestAsGiven) {
  ClientOptions options;
  options.max_buffered = 16;
  options.max_chunk = 8;
  HttpClient client(options);
  const std::string body = R"({"model":"m","stream":true})";
  auto rid = client.fetch({"post",
                           url("/stream/v1/chat/completions"),
                           {{"Content-Type", "application/json"}, {"Authorization", "Bearer k"}},
                           body});
  ResponseHead head = client.send(rid);
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.status_text, "OK");
  EXPECT_EQ(head.url, url("/stream/v1/chat/completions"));
  bool has_type = false;
  for (const auto& [name, value] : head.headers)
    has_type = has_type || (name == "Content-Type" && value == "text/event-stream");
  EXPECT_TRUE(has_type);

  std::string text = read_all(client, rid, 8);
  std::size_t at = 0;
  for (const char* piece : {"Hel", "lo, ", "wörld", " 🌍", " 你好", "!\\nBye"}) {
    auto found = text.find(std::string("\"content\":\"") + piece + "\"", at);
    ASSERT_NE(found, std::string::npos) << piece;
    at = found;
  }
  EXPECT_TRUE(text.ends_with("data: [DONE]\n\n"));
  EXPECT_EQ(client.open_requests(), 0u);

  auto request = recorded().at(0);
  EXPECT_EQ(request["method"], "POST");
  EXPECT_EQ(request["body"], body);
  EXPECT_EQ(request["headers"]["authorization"], "Bearer k");
  EXPECT_FALSE(request["headers"].contains("expect"));
}

TEST_F(HttpClientTest, GivesAnErrorStatusWithItsReasonAndBody) {
  HttpClient client;
  auto rid = client.fetch({"POST", url("/unauthorized/x"), {}, "{}"});
  ResponseHead head = client.send(rid);
  EXPECT_EQ(head.status, 401);
  EXPECT_EQ(head.status_text, "Unauthorized");
  EXPECT_EQ(read_all(client, rid), "denied");
}

TEST_F(HttpClientTest, FollowsRedirectsOnlyToHttpAddresses) {
  HttpClient client;
  auto rid = client.fetch({"GET", url("/redirect/v1"), {}, std::nullopt});
  ResponseHead head = client.send(rid);
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.url, url("/stream/v1"));
  client.cancel(rid);

  auto ftp = client.fetch({"GET", url("/redirect-ftp/v1"), {}, std::nullopt});
  EXPECT_THROW(client.send(ftp), HttpError);
  EXPECT_EQ(client.open_requests(), 0u);
}

// A request's headers, keys and body are written for one origin (scheme, host and port): a
// redirect anywhere else is refused before anything reaches that address, whatever the status.
// On loopback 127.0.0.1, localhost and 127.0.0.2 are three hosts.
TEST_F(HttpClientTest, ARedirectToAnotherOriginIsRefusedAndNothingIsSentThere) {
  FakeProcess other("fake-ai-provider.mjs");
  const std::string port = std::to_string(fake_->port());
  const std::string origin = "http://127.0.0.1:" + port;
  const std::string elsewhere[] = {"http://localhost:" + port, "http://127.0.0.2:" + port, other.url(),
                                   "https://127.0.0.1:" + port};
  const HeaderList keys = {{"x-api-key", "SECRET"},
                           {"api-key", "SECRET"},
                           {"x-goog-api-key", "SECRET"},
                           {"Authorization", "Bearer SECRET"},
                           {"Content-Type", "application/json"}};
  const std::pair<int, const char*> statuses[] = {{301, "Moved Permanently"},
                                                  {302, "Found"},
                                                  {303, "See Other"},
                                                  {307, "Temporary Redirect"},
                                                  {308, "Permanent Redirect"}};
  HttpClient client;
  for (const auto& [status, reason] : statuses) {
    for (const std::string& target : elsewhere) {
      SCOPED_TRACE(std::to_string(status) + " to " + target);
      auto rid = client.fetch({"POST",
                               url("/redirect-to/" + std::to_string(status) + "?to=" + target + "/json/x%3Fk%3DSECRET"),
                               keys, R"({"key":"SECRET"})"});
      try {
        client.send(rid);
        ADD_FAILURE() << "the redirect was followed";
      } catch (const HttpError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "The server at " + origin + " answered " + std::to_string(status) + " " + reason +
                      " and redirected the request to " + target +
                      ", another address. The redirect was not followed, so the request's headers and body were "
                      "not sent there; if that address is the right one, use it instead.");
      }
    }
  }
  EXPECT_EQ(client.open_requests(), 0u);
  for (const auto& request : recorded())
    EXPECT_TRUE(request["path"].get<std::string>().starts_with("/redirect-to/")) << request["path"];
  HttpClient ask_other;
  auto rid = ask_other.fetch({"GET", other.url() + "/_requests", {}, std::nullopt});
  ask_other.send(rid);
  EXPECT_EQ(nlohmann::json::parse(read_all(ask_other, rid)).size(), 0u);
}

// Within its own origin a redirect is followed with everything the request carries (307 and
// 308 keep the method and body), however the address is spelled.
TEST_F(HttpClientTest, ARedirectWithinTheOriginKeepsItsHeadersAndBody) {
  const std::string port = std::to_string(fake_->port());
  HttpClient client;
  for (const std::string& to :
       {std::string("/json/a"), "HTTP://127.0.0.1:" + port + "/json/b", "//127.0.0.1:" + port + "/json/c"}) {
    SCOPED_TRACE(to);
    clear_record();
    auto rid = client.fetch({"POST", url("/redirect-to/307?to=" + to), {{"x-api-key", "K"}}, "{}"});
    EXPECT_EQ(client.send(rid).status, 200);
    read_all(client, rid);
    const auto requests = recorded();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1]["method"], "POST");
    EXPECT_EQ(requests[1]["headers"]["x-api-key"], "K");
    EXPECT_EQ(requests[1]["body"], "{}");
  }
}

// However the redirect's head ends (closed before its blank line, over HTTP/1.0 or 1.1, with or
// without further headers), a redirect to another origin is refused with the same text, and
// nothing at all reaches that address: no request, not even a connection. A Location line the
// connection cut is no Location: the redirect's own answer is the response.
TEST(HttpClientRedirects, ARedirectElsewhereIsRefusedHoweverItsHeadEnds) {
  testing::RawHttpServer elsewhere(
      [](const std::string&) { return "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nleaked"; }, "127.0.0.2");
  std::atomic<const testing::RedirectFraming*> framing = nullptr;
  testing::RawHttpServer server([&](const std::string&) {
    return framing.load()->with_location(elsewhere.url() + "/chat?k=SECRET");
  });
  const HeaderList keys = {{"x-api-key", "SECRET"}, {"api-key", "SECRET"}, {"Content-Type", "application/json"}};
  HttpClient client;
  for (const auto& each : testing::kRedirectFramings) {
    framing = &each;
    for (const char* method : {"GET", "POST"}) {
      SCOPED_TRACE(std::string(each.name) + ", " + method);
      const std::optional<std::string> body = std::string_view(method) == "POST"
                                                  ? std::optional<std::string>(R"({"question":"SECRET"})")
                                                  : std::nullopt;
      auto rid = client.fetch({method, server.url() + "/chat", keys, body});
      try {
        const ResponseHead head = client.send(rid);
        EXPECT_TRUE(each.location_cut()) << "the redirect was followed to " << head.url;
        EXPECT_EQ(head.status, each.status);
        EXPECT_EQ(head.url, server.url() + "/chat");
        client.cancel(rid);
      } catch (const HttpError& e) {
        EXPECT_FALSE(each.location_cut());
        EXPECT_EQ(std::string(e.what()),
                  "The server at " + server.url() + " answered " + std::to_string(each.status) + " " + each.reason +
                      " and redirected the request to " + elsewhere.url() +
                      ", another address. The redirect was not followed, so the request's headers and body were "
                      "not sent there; if that address is the right one, use it instead.");
      }
    }
  }
  EXPECT_EQ(server.connections(), 2 * testing::kRedirectFramingCount);
  EXPECT_EQ(elsewhere.connections(), 0);
  EXPECT_EQ(elsewhere.requests(), std::vector<std::string>{});
}

// Within the origin a redirect is followed however its head ends, with the method and body a
// browser's fetch sends: 301 and 302 turn a POST into a GET without its body, 303 every method
// but GET and HEAD; 307, 308 and the other methods keep both. The redirect's own body is not the
// answer, and the headers go along.
TEST(HttpClientRedirects, ARedirectWithinTheOriginIsFollowedWithTheMethodAndBodyItAsksFor) {
  struct Case {
    const char* redirect;  // "PORT" stands for the server's port
    const char* method;
    const char* then;  // the method sent to the new address
    bool keeps_body;
  };
  const Case cases[] = {
      {"HTTP/1.0 301 Moved Permanently\r\nLocation: /answer\r\n", "POST", "GET", false},
      {"HTTP/1.1 302 Found\r\nLocation: /answer\r\nServer: raw\r\n", "POST", "GET", false},
      {"HTTP/1.1 302 Found\r\nLocation: answer\r\nContent-Length: 5\r\n\r\nmoved", "PUT", "PUT", true},
      {"HTTP/1.1 303 See Other\r\nLocation: /answer\r\n", "PATCH", "GET", false},
      {"HTTP/1.1 303 See Other\r\nLocation: /answer\r\nContent-Length: 5\r\n\r\nmoved", "GET", "GET", false},
      {"HTTP/1.1 307 Temporary Redirect\r\nLocation: /answer\r\n", "POST", "POST", true},
      {"HTTP/1.1 308 Permanent Redirect\r\nLocation: http://127.0.0.1:PORT/answer\r\nContent-Length: 5\r\n\r\nmoved",
       "POST", "POST", true},
  };
  std::atomic<const Case*> current = nullptr;
  std::atomic<int> port = 0;
  testing::RawHttpServer server([&](const std::string& request_line) {
    if (request_line.find(" /answer ") != std::string::npos)
      return std::string("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ndone");
    std::string redirect = current.load()->redirect;
    if (auto at = redirect.find("PORT"); at != std::string::npos) redirect.replace(at, 4, std::to_string(port.load()));
    return redirect;
  });
  port = std::stoi(server.url().substr(server.url().rfind(':') + 1));
  HttpClient client;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " answered " + c.redirect);
    current = &c;
    const std::size_t before = server.requests().size();
    const std::string body = R"({"q":1})";
    auto rid = client.fetch({c.method,
                             server.url() + "/start",
                             {{"x-api-key", "K"}},
                             std::string_view(c.method) == "GET" ? std::nullopt : std::optional(body)});
    const ResponseHead head = client.send(rid);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.url, server.url() + "/answer");
    std::string answer;
    for (BodyChunk chunk; !chunk.done;) answer += (chunk = client.read_body(rid)).data;
    EXPECT_EQ(answer, "done");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), before + 2);
    const std::string& again = requests.back();
    EXPECT_TRUE(again.starts_with(std::string(c.then) + " /answer HTTP/")) << again;
    EXPECT_NE(again.find("\r\nx-api-key: K\r\n"), std::string::npos) << again;
    EXPECT_EQ(again.ends_with("\r\n\r\n" + body), c.keeps_body) << again;
  }
}

// Only 301, 302, 303, 307 and 308 send a request elsewhere: another 3xx answer, with a Location
// or not, is the response the page gets, as a browser's fetch hands it over.
TEST(HttpClientRedirects, OtherThreeHundredStatusesAreAnswersAndNotFollowed) {
  std::atomic<int> status = 0;
  testing::RawHttpServer server([&](const std::string& request_line) {
    if (request_line.find(" /answer ") != std::string::npos)
      return std::string("HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\ndone");
    return "HTTP/1.1 " + std::to_string(status.load()) +
           " Other\r\nLocation: /answer\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  });
  HttpClient client;
  for (const int each : {300, 304, 305, 306, 399}) {
    SCOPED_TRACE(each);
    status = each;
    const std::size_t before = server.requests().size();
    auto rid = client.fetch({"GET", server.url() + "/start", {}, std::nullopt});
    const ResponseHead head = client.send(rid);
    EXPECT_EQ(head.status, each);
    EXPECT_EQ(head.url, server.url() + "/start");
    EXPECT_EQ(client.read_body(rid).done, true);
    EXPECT_EQ(server.requests().size(), before + 1) << "the Location was followed";
  }
}

// A Location that is no web address the client may request (another scheme, no host, a port that
// cannot be, text that is no address) is refused with a text that says so, and so is one too long
// for libcurl to read, whether redirects are followed within the origin or anywhere.
TEST(HttpClientRedirects, ARedirectToAnAddressThatCannotBeFollowedSaysWhy) {
  const std::string not_web =
      "an address that is not a web address it may follow (http or https, with a host and a valid port). The "
      "redirect was not followed.";
  const std::string too_long =
      "an address too long to follow (its head holds a line over 100 KB). The redirect was not followed.";
  const std::pair<std::string, const std::string*> cases[] = {
      {"file:///etc/passwd", &not_web},
      {"data:text/plain,hello", &not_web},
      {"ws://127.0.0.1/socket", &not_web},
      {"wss://127.0.0.1/socket", &not_web},
      {"ftp://127.0.0.1/file", &not_web},
      {"mailto:someone@example.com", &not_web},
      {"javascript:alert(1)", &not_web},
      {"http://127.0.0.1:99999/x", &not_web},
      {"http://127.0.0.1:-1/x", &not_web},
      {"http://[::1", &not_web},
      {"/" + std::string(200'000, 'a'), &too_long},
      {"https://example.com/" + std::string(1'000'000, 'b'), &too_long},
  };
  std::atomic<const std::string*> location = nullptr;
  testing::RawHttpServer server([&](const std::string&) {
    return "HTTP/1.1 302 Found\r\nLocation: " + *location.load() + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  });
  for (const auto redirects : {ClientOptions::Redirects::SameOrigin, ClientOptions::Redirects::Any}) {
    ClientOptions options;
    options.redirects = redirects;
    HttpClient client(options);
    for (const auto& [to, text] : cases) {
      SCOPED_TRACE((redirects == ClientOptions::Redirects::Any ? "anywhere: " : "same origin: ") + to.substr(0, 40));
      location = &to;
      auto rid = client.fetch({"GET", server.url() + "/start", {}, std::nullopt});
      try {
        const ResponseHead head = client.send(rid);
        ADD_FAILURE() << "answered " << head.status << " from " << head.url;
        client.cancel(rid);
      } catch (const HttpError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "The server at " + server.url() + " answered 302 Found and redirected the request to " + *text);
      }
    }
  }
  EXPECT_EQ(server.requests().size(), 2 * std::size(cases)) << "only the first address was asked";
}

// A server that redirects to itself for ever is followed ten times; then the request fails. Each
// answer says that the connection closes, as it does: libcurl would otherwise send the next
// request on it and meet the server's close.
TEST(HttpClientRedirects, RedirectsEndAfterTheLimit) {
  testing::RawHttpServer server([](const std::string&) {
    return "HTTP/1.1 302 Found\r\nLocation: /again\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  });
  HttpClient client;
  auto rid = client.fetch({"GET", server.url() + "/", {}, std::nullopt});
  try {
    client.send(rid);
    ADD_FAILURE() << "an endless redirect ended";
  } catch (const HttpError& e) {
    EXPECT_STREQ(e.what(), "Maximum (10) redirects followed");
  }
  EXPECT_EQ(server.requests().size(), 11u);
}

// Following every redirect (the hosted service's chat, whose configuration may send it anywhere),
// the request goes on to another origin without Authorization and Cookie, and comes back to the
// first with them; a Location that is no address ends the request with a text.
TEST(HttpClientRedirects, FollowingAnywhereLeavesTheCredentialsWithTheirOrigin) {
  std::atomic<int> home_port = 0;
  testing::RawHttpServer elsewhere(
      [&](const std::string&) {
        return "HTTP/1.1 307 Temporary Redirect\r\nLocation: http://127.0.0.1:" + std::to_string(home_port.load()) +
               "/back\r\n";
      },
      "127.0.0.2");
  testing::RawHttpServer home([&](const std::string& request_line) -> std::string {
    if (request_line.starts_with("POST /back ")) return "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ndone";
    if (request_line.starts_with("POST /broken ")) return "HTTP/1.1 302 Found\r\nLocation: http://[::1\r\n\r\n";
    return "HTTP/1.1 308 Permanent Redirect\r\nLocation: " + elsewhere.url() + "/away\r\n\r\n";
  });
  home_port = std::stoi(home.url().substr(home.url().rfind(':') + 1));
  ClientOptions options;
  options.redirects = ClientOptions::Redirects::Any;
  HttpClient client(options);
  const HeaderList headers = {{"Authorization", "Bearer T"}, {"Cookie", "c=1"}, {"X-Kept", "k"}};
  auto rid = client.fetch({"POST", home.url() + "/start", headers, "{}"});
  EXPECT_EQ(client.send(rid).url, home.url() + "/back");
  client.cancel(rid);
  const auto there = elsewhere.requests();
  ASSERT_EQ(there.size(), 1u);
  EXPECT_TRUE(there[0].starts_with("POST /away ")) << there[0];
  EXPECT_EQ(there[0].find("Bearer T"), std::string::npos) << there[0];
  EXPECT_EQ(there[0].find("c=1"), std::string::npos) << there[0];
  EXPECT_NE(there[0].find("X-Kept: k"), std::string::npos) << there[0];
  const auto back = home.requests();
  ASSERT_EQ(back.size(), 2u);
  EXPECT_NE(back[1].find("Authorization: Bearer T\r\n"), std::string::npos) << back[1];

  auto broken = client.fetch({"POST", home.url() + "/broken", headers, "{}"});
  try {
    client.send(broken);
    ADD_FAILURE() << "a Location that is no address was followed";
  } catch (const HttpError& e) {
    EXPECT_EQ(std::string(e.what()), "The server at " + home.url() +
                                         " answered 302 Found and redirected the request to an address that is not "
                                         "a web address it may follow (http or https, with a host and a valid "
                                         "port). The redirect was not followed.");
  }
}

TEST_F(HttpClientTest, RefusesUnsafeOrMalformedRequestsBeforeSendingAnything) {
  HttpClient client;
  struct Case {
    FetchRequest request;
    const char* message;
  };
  const std::string ok = url("/json/x");
  const Case cases[] = {
      {{"GET", "ftp://127.0.0.1/x", {}, std::nullopt},
       "Only http and https addresses can be fetched: ftp://127.0.0.1/x"},
      {{"GET", "file:///etc/passwd", {}, std::nullopt},
       "Only http and https addresses can be fetched: file:///etc/passwd"},
      {{"GET", "not a url", {}, std::nullopt}, "Invalid URL: not a url"},
      {{"GE T", ok, {}, std::nullopt}, "Invalid HTTP method: GE T"},
      {{"GET", ok, {{"X-A", "v\r\nX-Injected: 1"}}, std::nullopt}, "Header X-A has a value with control characters"},
      {{"GET", ok, {{"X-A", std::string("v\0w", 3)}}, std::nullopt}, "Header X-A has a value with control characters"},
      {{"GET", ok, {{"X A", "v"}}, std::nullopt}, "Invalid header name: X A"},
  };
  for (const auto& c : cases) {
    try {
      client.fetch(c.request);
      ADD_FAILURE() << "accepted " << c.request.url;
    } catch (const HttpError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  EXPECT_EQ(recorded().size(), 0u);
  EXPECT_EQ(client.open_requests(), 0u);
}

TEST(HttpClientTls, RefusesAServerWhoseCertificateIsNotTrusted) {
  FakeProcess self_signed("fake-ai-provider.mjs", {"--tls"});
  HttpClient client;
  auto rid = client.fetch({"POST", self_signed.url() + "/json/x", {}, "{}"});
  try {
    client.send(rid);
    ADD_FAILURE() << "a self-signed certificate was accepted";
  } catch (const HttpError& e) {
    EXPECT_NE(std::string(e.what()).find("certificate"), std::string::npos) << e.what();
  }
}

TEST_F(HttpClientTest, ReportsAConnectionDroppedMidStreamAfterTheBytesThatCame) {
  HttpClient client;
  auto rid = client.fetch({"POST", url("/drop/x"), {}, "{}"});
  EXPECT_EQ(client.send(rid).status, 200);
  std::string received;
  try {
    for (;;) {
      BodyChunk chunk = client.read_body(rid);
      received += chunk.data;
      ASSERT_FALSE(chunk.done) << "a dropped stream was reported as complete";
    }
  } catch (const HttpError& e) {
    EXPECT_NE(std::string(e.what()), "");
  }
  EXPECT_NE(received.find("two "), std::string::npos);
  EXPECT_EQ(client.open_requests(), 0u);
}

TEST_F(HttpClientTest, CancellingStopsTheTransferAndForgetsTheId) {
  HttpClient client;
  auto rid = client.fetch({"POST", url("/slow/x"), {}, "{}"});
  client.send(rid);
  EXPECT_FALSE(client.read_body(rid).data.empty());
  client.cancel(rid);
  EXPECT_THROW(client.read_body(rid), HttpError);
  EXPECT_EQ(client.open_requests(), 0u);

  // The fake sees the connection closed long before its 200 pieces are written.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  bool closed = false;
  while (!closed && std::chrono::steady_clock::now() < deadline) {
    closed = recorded().at(0)["closedEarly"] == true;
    if (!closed) std::this_thread::yield();
  }
  EXPECT_TRUE(closed);
}

TEST_F(HttpClientTest, CancellingWakesAReaderThatIsWaiting) {
  HttpClient client;
  auto rid = client.fetch({"POST", url("/stall/x"), {}, "{}"});
  client.send(rid);
  // The cancel comes from another thread while this one waits for body bytes that never come.
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    client.cancel(rid);
  });
  EXPECT_THROW(client.read_body(rid), HttpError);
  canceller.join();
}

TEST_F(HttpClientTest, AStalledServerEndsWithAnErrorInsteadOfHanging) {
  ClientOptions options;
  options.idle_timeout = std::chrono::seconds(1);
  HttpClient client(options);
  auto rid = client.fetch({"POST", url("/stall/x"), {}, "{}"});
  EXPECT_EQ(client.send(rid).status, 200);  // the head comes before any body byte
  try {
    client.read_body(rid);
    FAIL() << "a stalled body was read";
  } catch (const HttpError& e) {
    EXPECT_STREQ(e.what(), "The server sent nothing for 1 s");
  }
}

// A server that keeps sending header lines moves bytes, so the idle limit never fires; the head
// limit does.
TEST_F(HttpClientTest, AHeadThatNeverEndsFailsAfterTheHeadLimit) {
  testing::StallingServer server(std::chrono::milliseconds(100));
  ClientOptions options;
  options.head_timeout = std::chrono::seconds(1);
  HttpClient client(options);
  auto rid = client.fetch({"GET", server.url(), {}, std::nullopt});
  try {
    client.send(rid);
    FAIL() << "a head that never ends was accepted";
  } catch (const HttpError& e) {
    EXPECT_STREQ(e.what(), "The server did not complete its response head within 1 s");
  }
  EXPECT_EQ(client.open_requests(), 0u);
}

// Polls until `done` holds; the transfers are freed by the client's own clock.
template <class F>
bool eventually(F done, std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST_F(HttpClientTest, TransfersNobodyReadsAreFreedButOnesWithAReaderWaitingAreNot) {
  testing::StallingServer silent;
  ClientOptions options;
  options.unread_timeout = std::chrono::seconds(1);
  HttpClient client(options);
  // Started and never asked about again, or asked once and then left.
  client.fetch({"POST", url("/stall/x"), {}, "{}"});
  auto left = client.fetch({"POST", url("/stall/x"), {}, "{}"});
  EXPECT_EQ(client.send(left).status, 200);
  // A page waiting for a slow head all along keeps its transfer.
  auto waited = client.fetch({"GET", silent.url(), {}, std::nullopt});
  std::thread reader([&] { EXPECT_THROW(client.send(waited), HttpError); });
  EXPECT_TRUE(eventually([&] { return client.open_requests() == 1; }));
  EXPECT_THROW(client.read_body(left), HttpError);  // forgotten: "Unknown request id"
  client.cancel(waited);                            // wakes the reader
  reader.join();
  EXPECT_EQ(client.open_requests(), 0u);
}

TEST_F(HttpClientTest, APageThatIsGoneTakesItsTransfersWithIt) {
  HttpClient client;
  auto of_a = client.fetch({"POST", url("/stall/x"), {}, "{}"}, "a");
  client.fetch({"POST", url("/stall/x"), {}, "{}"}, "a");
  auto of_b = client.fetch({"POST", url("/stall/x"), {}, "{}"}, "b");
  EXPECT_EQ(client.send(of_a).status, 200);
  std::thread reader([&] { EXPECT_THROW(client.read_body(of_a), HttpError); });
  client.cancel_owner("a");
  reader.join();  // the waiting read of a's page ended
  EXPECT_EQ(client.open_requests(), 1u);
  EXPECT_EQ(client.send(of_b).status, 200);
  client.cancel(of_b);
}

TEST_F(HttpClientTest, ClosingTheClientStopsRequestsInFlight) {
  auto client = std::make_unique<HttpClient>();
  client->fetch({"POST", url("/slow/x"), {}, "{}"});   // four seconds of answer
  client->fetch({"POST", url("/stall/x"), {}, "{}"});  // an answer that never ends
  ASSERT_TRUE(eventually([] { return recorded().size() == 2; })) << "both requests under way";
  // Closing returns once both transfers have stopped; one that waited for the stalled answer
  // would never return, so the wait is bounded here rather than by the test runner.
  auto closed = std::async(std::launch::async, [&client] { client.reset(); });
  if (closed.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "closing the client did not return within 20 s";
    // The close is stuck on another thread, so nothing after it can run: the fake is stopped (it
    // would hold the runner's output open) and the test ends here.
    TearDownTestSuite();
    std::_Exit(1);
  }
  // Stopped, not waited out: the server saw both connections go before their answers were whole.
  EXPECT_TRUE(eventually([] {
    const auto r = recorded();
    return r.size() == 2 && r[0]["closedEarly"] == true && r[1]["closedEarly"] == true;
  }));
}

TEST_F(HttpClientTest, CommandsCarryTheRequestAndBodyAsBase64OrText) {
  HttpClient client;
  const std::string body = R"({"q":"ü"})";
  auto bytes = reinterpret_cast<const std::uint8_t*>(body.data());
  Json args{{"method", "POST"},
            {"url", url("/unauthorized/x")},
            {"headers", Json::array({Json::array({"X-A", "1"})})},
            {"data", base64::encode({bytes, body.size()})}};
  Reply started = fetch_command(client, args);
  ASSERT_TRUE(started.ok()) << started.error();
  Json rid{{"rid", started.value()}};

  Reply head = fetch_send_command(client, rid);
  ASSERT_TRUE(head.ok());
  EXPECT_EQ(head.value()["status"], 401);
  EXPECT_EQ(head.value()["statusText"], "Unauthorized");

  // The body comes with the head, or in the reads after it.
  std::string received;
  auto take = [&](const Json& chunk) {
    auto bytes = base64::decode(chunk["data"].get<std::string>());
    EXPECT_TRUE(bytes);
    if (bytes) received.append(bytes->begin(), bytes->end());
    return chunk["done"].get<bool>();
  };
  for (bool done = take(head.value()["body"]); !done;) {
    Reply chunk = fetch_read_body_command(client, rid);
    ASSERT_TRUE(chunk.ok()) << chunk.error();
    done = take(chunk.value());
  }
  EXPECT_EQ(received, "denied");
  EXPECT_TRUE(fetch_cancel_command(client, rid).ok());
  EXPECT_EQ(recorded().at(0)["body"], body);

  // A text body is sent as it is.
  Reply text = fetch_command(client, Json{{"method", "POST"}, {"url", url("/unauthorized/x")}, {"text", body}});
  ASSERT_TRUE(text.ok()) << text.error();
  ASSERT_TRUE(fetch_send_command(client, Json{{"rid", text.value()}}).ok());
  EXPECT_EQ(recorded().at(1)["body"], body);
}

TEST_F(HttpClientTest, TheHeadComesWithTheBodyBytesReceivedWithIt) {
  HttpClient client;
  // A whole reply in one write: the page gets all of it with the head.
  Reply whole = fetch_command(client, Json{{"method", "POST"}, {"url", url("/json/x")}, {"data", nullptr}});
  ASSERT_TRUE(whole.ok()) << whole.error();
  Reply head = fetch_send_command(client, Json{{"rid", whole.value()}});
  ASSERT_TRUE(head.ok()) << head.error();
  EXPECT_EQ(head.value()["status"], 200);
  auto body = base64::decode(head.value()["body"]["data"].get<std::string>());
  ASSERT_TRUE(body);
  EXPECT_EQ(nlohmann::json::parse(std::string(body->begin(), body->end()))["choices"][0]["message"]["content"],
            "A whole answer, ünicode included.");
  // Its end is told with the head when the transfer has ended by then, else by the next read.
  if (!head.value()["body"]["done"]) EXPECT_EQ(client.read_body(whole.value()).data, "");
  EXPECT_EQ(client.open_requests(), 0u);

  // The first piece of a stream sent with its head comes with it; the rest is read as before.
  auto one = client.fetch({"POST", url("/stall-after-one/x"), {}, "{}"});
  client.send(one);
  BodyChunk first = client.take_buffered(one);
  EXPECT_NE(first.data.find("one "), std::string::npos) << first.data;
  EXPECT_FALSE(first.done);

  // A head with nothing after it is handed out while the server stays silent, without bytes.
  auto silent = client.fetch({"POST", url("/stall/x"), {}, "{}"});
  EXPECT_EQ(client.send(silent).status, 200);
  BodyChunk none = client.take_buffered(silent);
  EXPECT_TRUE(none.data.empty());
  EXPECT_FALSE(none.done);
  EXPECT_EQ(client.open_requests(), 2u);
}

TEST_F(HttpClientTest, CommandsAnswerBadArgumentsWithATextAndNoRequest) {
  HttpClient client;
  const std::pair<Json, std::string> cases[] = {
      {Json{{"url", url("/json/x")}}, "invalid args `method` for command `fetch`: missing field `method`"},
      {Json{{"method", "GET"}, {"url", 5}}, "invalid args `url` for command `fetch`"},
      {Json{{"method", "GET"}, {"url", url("/json/x")}, {"headers", Json::array({"X-A: 1"})}},
       "invalid args `headers` for command `fetch`"},
      {Json{{"method", "POST"}, {"url", url("/json/x")}, {"data", "not base64!"}},
       "invalid args `data` for command `fetch`: the body is not base64 text"},
      {Json{{"method", "POST"}, {"url", url("/json/x")}, {"data", "YQ=="}, {"text", "a"}},
       "invalid args `text` for command `fetch`: a body is given as `data` already"},
      {Json{{"method", "POST"}, {"url", url("/json/x")}, {"text", 5}}, "invalid args `text` for command `fetch`"},
  };
  for (const auto& [args, message] : cases) {
    Reply reply = fetch_command(client, args);
    ASSERT_FALSE(reply.ok());
    EXPECT_TRUE(reply.error().starts_with(message)) << reply.error();
  }
  Reply unknown = fetch_read_body_command(client, Json{{"rid", 999}});
  EXPECT_EQ(unknown.error(), "Unknown request id 999");
  EXPECT_EQ(recorded().size(), 0u);
}

}  // namespace
}  // namespace zorvek::http
