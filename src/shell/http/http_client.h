#pragma once
// The native HTTP client behind the pages' HTTP plug-in: starts a request, hands its response
// head and then its body in chunks as they arrive, and cancels it on request. Only http and
// https are spoken (redirects included), TLS peers are verified, header values with control
// characters are refused, and a stalled connection ends with an error instead of hanging.
#include <chrono>
#include <cstddef>
#include <cstdint>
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
  // A transfer that moves no byte for this long fails (answers may take minutes to start).
  std::chrono::seconds stall_timeout{600};
  std::size_t max_buffered = 1 << 20;  // unread body bytes held per request
  std::size_t max_chunk = 256 * 1024;  // bytes handed out per read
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
  std::uint32_t fetch(FetchRequest request);
  // Waits for the head of the final response, or throws the transfer's failure.
  ResponseHead send(std::uint32_t rid);
  // Waits for the next body bytes; done at the end of the body. Throws a failed transfer's error.
  BodyChunk read_body(std::uint32_t rid);
  // Stops the transfer and forgets the id; unknown ids are ignored.
  void cancel(std::uint32_t rid);
  // Requests still known (started and neither read to the end, failed nor cancelled).
  std::size_t open_requests() const;

 private:
  std::shared_ptr<Transfer> find(std::uint32_t rid) const;
  void forget(std::uint32_t rid);

  ClientOptions options_;
  mutable std::mutex mutex_;
  std::map<std::uint32_t, std::shared_ptr<Transfer>> transfers_;
  std::uint32_t next_id_ = 1;
  std::shared_ptr<struct WorkerCount> workers_;
};

}  // namespace zorvek::http
