#pragma once
// The native HTTP client behind the pages' HTTP plug-in: starts a request, hands its response
// head and then its body in chunks as they arrive, and cancels it on request. Only http and
// https are spoken (redirects included), TLS peers are verified, header values with control
// characters are refused, a redirect goes nowhere the request was not written for, and a
// stalled connection ends with an error instead of hanging.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zorvek::http {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct FetchRequest {
  std::string method = "GET";
  std::string url;
  HeaderList headers;
  std::optional<std::string> body;  // bytes
};

struct ResponseHead {
  long status = 0;
  std::string status_text;  // the reason phrase; empty over HTTP/2
  std::string url;          // after redirects
  HeaderList headers;       // of the final response, in order
};

struct BodyChunk {
  std::string data;  // bytes; may be empty only when done
  bool done = false;
};

// A refused request or a failed transfer; the text is what the page is told.
class HttpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ClientOptions {
  std::chrono::milliseconds connect_timeout{30'000};
  // Safety nets only: the pages own the limits the user sees (a stream idle for 60 s ends with
  // their own error), so these are longer. A head that has not ended within `head_timeout` fails
  // (a server may send it slowly, a line at a time, and never finish); a transfer that moves no
  // byte for `idle_timeout` fails.
  std::chrono::seconds head_timeout{300};
  std::chrono::seconds idle_timeout{120};
  // A transfer that no page asks about for this long (its page stopped reading, or forgot it)
  // is cancelled and forgotten, with its thread and buffer.
  std::chrono::seconds unread_timeout{120};
  std::size_t max_buffered = 1 << 20;  // unread body bytes held per request
  std::size_t max_chunk = 256 * 1024;  // bytes handed out per read
  // Where a redirect may lead. A request's headers (keys among them) and body are written for
  // the origin of its address (scheme, host and port). SameOrigin follows a redirect only within
  // it; one anywhere else fails, before anything is sent there (not even a connection is made),
  // with a text that names the other origin. None follows no redirect at all; Any follows every
  // one, leaving out Authorization and Cookie away from the first origin (as libcurl would).
  // However a redirect's head ends, even cut short by a closed connection, the same holds.
  enum class Redirects { SameOrigin, None, Any };
  Redirects redirects = Redirects::SameOrigin;
  long max_redirects = 10;
};

struct Transfer;

class HttpClient {
 public:
  explicit HttpClient(ClientOptions options = {});
  ~HttpClient();  // cancels every request and waits for their threads
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Checks the request and starts it on a thread of its own; the id names it from then on.
  // `owner` names the page that made it, for cancel_owner().
  std::uint32_t fetch(FetchRequest request, std::string owner = {});
  // Waits for the head of the final response, or throws the transfer's failure.
  ResponseHead send(std::uint32_t rid);
  // Waits for the next body bytes; done at the end of the body. Throws a failed transfer's error.
  BodyChunk read_body(std::uint32_t rid);
  // The body bytes received so far, without waiting (none, when none came yet); done when they
  // are the whole body. Failures are left to read_body.
  BodyChunk take_buffered(std::uint32_t rid);
  // Stops the transfer and forgets the id; unknown ids are ignored.
  void cancel(std::uint32_t rid);
  // Cancels every request of `owner` (its page is gone).
  void cancel_owner(const std::string& owner);
  void cancel_all();
  // Requests still known (started and neither read to the end, failed nor cancelled).
  std::size_t open_requests() const;

 private:
  // The transfer, marked as having a reader until the returned handle is dropped.
  std::shared_ptr<Transfer> find(std::uint32_t rid) const;
  void forget(std::uint32_t rid);
  void sweep_unread();
  // Forgets and cancels the transfers `which` picks.
  void cancel_where(const std::function<bool(Transfer&)>& which);

  class Janitor;

  ClientOptions options_;
  mutable std::mutex mutex_;
  std::map<std::uint32_t, std::shared_ptr<Transfer>> transfers_;
  std::uint32_t next_id_ = 1;
  std::shared_ptr<struct WorkerCount> workers_;
  std::unique_ptr<Janitor> janitor_;  // last: stopped before the rest goes
};

}  // namespace zorvek::http
