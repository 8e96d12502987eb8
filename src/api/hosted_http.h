#pragma once
// One hosted request on the HTTP client: a new client per request, a send failure with the
// client's description, the response head, then the body read whole or piece by piece. A
// request that carries the stored credentials never follows a redirect (another host would
// receive them); a reply that sends no byte for the silence limit fails (its head must end within
// twice that), and a streamed body has an idle limit of its own.
#include "http/http_client.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace zorvek::api {

// The request could not be sent or no response arrived; the text is the client's description.
class SendFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The body failed part way; the text is the client's description.
class ReadFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Redirects { Follow, Refuse };

class HostedResponse {
 public:
  // Sends the request and waits for the response head. `idle` of zero sets no idle limit
  // besides `silence`.
  HostedResponse(http::FetchRequest request, Redirects redirects, std::chrono::seconds silence,
                 std::chrono::milliseconds idle = std::chrono::milliseconds::zero());
  ~HostedResponse();
  HostedResponse(const HostedResponse&) = delete;
  HostedResponse& operator=(const HostedResponse&) = delete;

  long status() const { return head_.status; }
  const std::string& reason() const { return head_.status_text; }
  bool success() const { return head_.status >= 200 && head_.status <= 299; }
  const http::HeaderList& headers() const { return head_.headers; }

  // The next piece of the body as the network delivered it; nothing at its end.
  std::optional<std::string> next_piece();
  // The rest of the body.
  std::string read_all();
  // The rest of the body as text: invalid UTF-8 replaced, as a reply's text is read.
  std::string read_text();
  // The body of a failed reply as text, for its error message; `unreadable` when it breaks off.
  std::string read_failure_text(std::string_view unreadable = "Unknown server error");

 private:
  void watch();
  void stop_watcher();
  void touch();
  std::string idle_text() const;

  http::HttpClient client_;
  std::uint32_t rid_ = 0;
  http::ResponseHead head_;
  bool done_ = false;

  std::chrono::milliseconds idle_;
  std::atomic<std::int64_t> last_activity_{0};
  std::atomic<bool> timed_out_{false};
  std::mutex watch_mutex_;
  std::condition_variable watch_wake_;
  bool stop_watch_ = false;
  std::thread watcher_;
};

// Header lines for the diagnostic log, with every credential value hidden.
std::string describe_for_log(const http::FetchRequest& request);

// The texts of one kind of request to the service's own address.
struct ReplyTexts {
  const char* send_failed;   // "<sentence>: " + the client's description, cut
  const char* parse_failed;  // "<sentence>: " + the reader's description
  const char* first_member;  // where a failed reply's detail is looked for first
  const char* second_member;
};

// Sends a request that carries the stored credentials (so it follows no redirect) and returns
// the body of a successful reply. Every failure is thrown as a HostedError with `texts`.
std::string fetch_body(http::FetchRequest request, std::chrono::seconds silence, const ReplyTexts& texts);

}  // namespace zorvek::api
