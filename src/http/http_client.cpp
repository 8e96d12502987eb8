#include "http/http_client.h"

#include "http/redirects.h"
#include "lib/text.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <thread>

namespace zorvek::http {

struct WorkerCount {
  std::mutex mutex;
  std::condition_variable idle;
  int running = 0;
};

using Clock = std::chrono::steady_clock;

struct Transfer {
  std::mutex mutex;
  std::condition_variable changed;
  std::string owner;  // the page that made it

  // Owned by the worker thread until it ends.
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  char error_buffer[CURL_ERROR_SIZE] = {};
  std::size_t max_buffered = 0;
  ClientOptions::Redirects redirects = ClientOptions::Redirects::SameOrigin;
  long max_redirects = 0;
  long redirects_followed = 0;
  std::optional<Origin> origin;        // of the request's address
  std::optional<std::string> refusal;  // why a redirect was not followed

  // What the next request of the chain sends; a redirect may change the method and drop the body.
  std::string method;
  HeaderList request_headers;
  std::optional<std::string> request_body;

  // The header block being received (a redirect or the final response).
  long block_status = 0;
  std::string block_reason;
  HeaderList block_headers;

  // Shared with the readers, under `mutex`.
  bool head_ended = false;  // the final head has been received but not yet handed out
  bool head_ready = false;
  ResponseHead head;
  std::string buffered;
  bool finished = false;
  std::optional<std::string> failure;
  bool cancelled = false;

  // For the safety nets, under `mutex`.
  Clock::time_point started = Clock::now();
  std::chrono::seconds head_timeout{0};
  std::chrono::seconds idle_timeout{0};
  bool head_timed_out = false;
  int readers = 0;                         // calls waiting on it now
  Clock::time_point last_asked = started;  // when a page last asked about it
};

// Marks a page's call waiting on a transfer, so an unread transfer is told from a read one.
class ReaderMark {
 public:
  explicit ReaderMark(Transfer& t) : t_(t) {
    std::lock_guard lock(t_.mutex);
    ++t_.readers;
    t_.last_asked = Clock::now();
  }
  ~ReaderMark() {
    std::lock_guard lock(t_.mutex);
    --t_.readers;
    t_.last_asked = Clock::now();
  }
  ReaderMark(const ReaderMark&) = delete;
  ReaderMark& operator=(const ReaderMark&) = delete;

 private:
  Transfer& t_;
};

namespace {

bool is_token_char(unsigned char c) {
  return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_token(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return is_token_char(static_cast<unsigned char>(c)); });
}

// A header value may hold visible characters, blanks and tabs; CR, LF and other control
// characters would let a value end the header and start another.
bool is_safe_value(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char ch) {
    auto c = static_cast<unsigned char>(ch);
    return (c < 0x20 && c != '\t') || c == 0x7f;
  });
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string trim_header(std::string_view text) { return std::string(trim(text, " \t\r\n")); }

void check_url(const std::string& url) {
  CURLU* parsed = curl_url();
  CURLUcode rc = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0);
  char* scheme = nullptr;
  if (rc == CURLUE_OK) rc = curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0);
  std::string scheme_text = scheme ? scheme : "";
  curl_free(scheme);
  curl_url_cleanup(parsed);
  if (rc != CURLUE_OK) throw HttpError("Invalid URL: " + url);
  if (scheme_text != "http" && scheme_text != "https") {
    throw HttpError("Only http and https addresses can be fetched: " + url);
  }
}

// The head is handed out together with the body bytes that came in the same read: the first
// piece of a stream often arrives with the head, and a page then gets both in one round trip.
// Called once the first body bytes are in, after the read that ended the head (from the progress
// callback), and at the end: the last header block is the final response.
void publish_head(Transfer& t) {
  if (t.head_ready) return;
  t.head.status = t.block_status;
  t.head.status_text = t.block_reason;
  t.head.headers = t.block_headers;
  char* effective = nullptr;
  curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &effective);
  t.head.url = effective ? effective : "";
  t.head_ready = true;
  t.changed.notify_all();
}

// The Location of the header block received last when that block is a redirect: a redirect
// status with a Location that is not empty (libcurl's reading: the first one counts).
std::optional<std::string> redirect_location(const Transfer& t) {
  if (!is_redirect_status(t.block_status)) return std::nullopt;
  const auto location = std::find_if(t.block_headers.begin(), t.block_headers.end(),
                                     [](const auto& h) { return iequals(h.first, "Location"); });
  if (location == t.block_headers.end() || location->second.empty()) return std::nullopt;
  return location->second;
}

// Interim answers (1xx) and redirects are not the response.
bool is_final_block(const Transfer& t) { return t.block_status >= 200 && !redirect_location(t); }

// The next request a redirect asks for: the address, or why it is not made.
struct Hop {
  std::string url;
  std::optional<std::string> refusal;
};

// "The server at https://host answered 302 Found and redirected the request to ", for the header
// block received last.
std::string redirect_refusal_start(const Transfer& t) {
  char* current = nullptr;
  curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &current);
  const auto here = origin_of(current ? current : "");
  const std::string status = std::to_string(t.block_status) + (t.block_reason.empty() ? "" : " " + t.block_reason);
  return "The server at " + (here ? here->text() : std::string("the address")) + " answered " + status +
         " and redirected the request to ";
}

// Where the redirect of the header block received last would send the request, decided from the
// very address that would then be requested; nothing when the block is no redirect.
std::optional<Hop> redirect_hop(const Transfer& t) {
  using Redirects = ClientOptions::Redirects;
  const auto location = redirect_location(t);
  if (!location) return std::nullopt;
  char* current = nullptr;
  curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &current);
  const std::string from = current ? current : "";
  const auto target = redirect_target(from, *location);
  auto to = target ? origin_of(*target) : std::nullopt;
  // Only a web address is ever requested; a file, data or socket address is not one.
  if (to && to->scheme != "http" && to->scheme != "https") to.reset();
  if (to && (t.redirects == Redirects::Any || (t.redirects == Redirects::SameOrigin && to == t.origin)))
    return Hop{*target, std::nullopt};

  std::string text = redirect_refusal_start(t) +
                     (to ? to->text()
                         : std::string("an address that is not a web address it may follow (http or https, with a "
                                       "host and a valid port)"));
  if (t.redirects == Redirects::None)
    return Hop{{}, text + ". Redirects are not followed here, so the request was not sent there."};
  if (!to || t.redirects == Redirects::Any) return Hop{{}, text + ". The redirect was not followed."};
  return Hop{{},
             text +
                 ", another address. The redirect was not followed, so the request's headers and body were not sent "
                 "there; if that address is the right one, use it instead."};
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  std::lock_guard lock(t.mutex);
  if (line.starts_with("HTTP/")) {
    // "HTTP/1.1 401 Unauthorized" or "HTTP/2 200": a new block begins.
    t.block_headers.clear();
    t.block_reason.clear();
    auto first = line.find(' ');
    if (first != std::string_view::npos) {
      auto rest = line.substr(first + 1);
      auto second = rest.find(' ');
      t.block_status = std::strtol(std::string(rest.substr(0, second)).c_str(), nullptr, 10);
      if (second != std::string_view::npos) t.block_reason = trim_header(rest.substr(second + 1));
    }
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    t.block_headers.emplace_back(trim_header(line.substr(0, colon)), trim_header(line.substr(colon + 1)));
  } else if (trim(line, " \t\r\n").empty()) {
    // A refused redirect ends the transfer at once (a short count aborts it) instead of after
    // its body. A head the connection cuts short is decided once the transfer has ended.
    if (auto hop = redirect_hop(t); hop && hop->refusal) {
      t.refusal = std::move(hop->refusal);
      return 0;
    }
    // Handed out at the latest once this read is done: a stream may take long to send its first
    // byte, while the bytes of this read that follow the head come with it.
    if (is_final_block(t)) t.head_ended = true;
  }
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::unique_lock lock(t.mutex);
  // A redirect's own body is not the answer.
  if (redirect_location(t)) return size * count;
  // Hold the transfer while the reader is behind, so memory stays bounded.
  t.changed.wait(lock, [&] { return t.cancelled || t.buffered.size() < t.max_buffered; });
  if (t.cancelled) return 0;  // aborts the transfer
  t.buffered.append(data, size * count);
  publish_head(t);
  t.changed.notify_all();
  return size * count;
}

// Called after every read, and about once a second while nothing moves.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  std::lock_guard lock(t.mutex);
  if (t.head_ended) publish_head(t);
  if (!t.head_ready && Clock::now() - t.started > t.head_timeout) t.head_timed_out = true;
  return t.cancelled || t.head_timed_out ? 1 : 0;
}

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What one request of the chain sends: its address, method, body and headers.
void set_request(Transfer& t, const std::string& url) {
  CURL* e = t.easy;
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());

  // As libcurl does when it follows a redirect itself, the credentials it knows by name stay with
  // the origin they were written for.
  const bool home = origin_of(url) == t.origin;
  curl_slist* headers = nullptr;
  bool has_expect = false;
  for (const auto& [name, value] : t.request_headers) {
    if (!home && (iequals(name, "Authorization") || iequals(name, "Cookie"))) continue;
    has_expect = has_expect || iequals(name, "Expect");
    // "Name;" is curl's spelling of a header sent with an empty value.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    headers = curl_slist_append(headers, line.c_str());
  }
  // No "Expect: 100-continue" round trip before a body.
  if (!has_expect) headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
  curl_slist_free_all(t.header_list);
  t.header_list = headers;

  if (t.method == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (t.request_body && t.method != "GET") {
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.request_body->data());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.request_body->size()));
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, t.method == "POST" ? nullptr : t.method.c_str());
  } else {
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, nullptr);  // a body a redirect dropped is gone
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, t.method == "GET" ? nullptr : t.method.c_str());
  }
}

// Readies the request a redirect asks for, with the method and body a browser's fetch sends
// there: 301 and 302 turn a POST into a GET, 303 every method but GET and HEAD; the others keep
// both.
void follow(Transfer& t, const std::string& url) {
  const long status = t.block_status;
  if (((status == 301 || status == 302) && t.method == "POST") ||
      (status == 303 && t.method != "GET" && t.method != "HEAD")) {
    t.method = "GET";
    t.request_body.reset();
  }
  ++t.redirects_followed;
  t.block_status = 0;
  t.block_reason.clear();
  t.block_headers.clear();
  set_request(t, url);
}

// libcurl follows no redirect by itself: it would decide on a redirect only once the head has
// ended, and a server that closes the connection before the head's blank line had it follow
// anywhere. The client follows them (run_transfer), each time after checking the very address it
// is about to request.
void configure(Transfer& t, const FetchRequest& request, const ClientOptions& options) {
  CURL* e = t.easy;
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.idle_timeout.count()));
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.error_buffer);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);

  t.method = request.method;
  t.request_headers = request.headers;
  t.request_body = request.body;
  set_request(t, request.url);
}

void run_transfer(const std::shared_ptr<Transfer>& transfer, const std::shared_ptr<WorkerCount>& workers) {
  Transfer& t = *transfer;
  CURLcode rc;
  for (;;) {
    rc = curl_easy_perform(t.easy);
    std::lock_guard lock(t.mutex);
    if (t.cancelled || t.head_timed_out || t.refusal) break;
    // The transfer has ended, however the head did: a redirect is decided from what came.
    auto hop = redirect_hop(t);
    if (!hop) break;
    if (hop->refusal) {
      t.refusal = std::move(hop->refusal);
    } else if (rc == CURLE_OK && t.redirects_followed == t.max_redirects) {
      t.refusal = "Maximum (" + std::to_string(t.max_redirects) + ") redirects followed";
    }
    if (t.refusal || rc != CURLE_OK) break;
    follow(t, hop->url);
  }
  {
    std::lock_guard lock(t.mutex);
    if (t.cancelled) {
      // Nobody is told.
    } else if (t.refusal) {
      t.failure = *t.refusal;
    } else if (rc == CURLE_OK) {
      publish_head(t);
    } else if (t.head_timed_out) {
      t.failure = "The server did not complete its response head within " + std::to_string(t.head_timeout.count()) +
                  " s";
    } else if (rc == CURLE_OUT_OF_MEMORY && is_redirect_status(t.block_status)) {
      // libcurl's answer to a header line over its 100 KB limit, such as a Location that long.
      t.failure = redirect_refusal_start(t) +
                  "an address too long to follow (its head holds a line over 100 KB). The redirect was not followed.";
    } else if (rc == CURLE_OPERATION_TIMEDOUT && std::string_view(t.error_buffer).starts_with("Operation too slow")) {
      t.failure = "The server sent nothing for " + std::to_string(t.idle_timeout.count()) + " s";
    } else {
      t.failure = t.error_buffer[0] ? std::string(t.error_buffer) : std::string(curl_easy_strerror(rc));
    }
    t.finished = true;
    t.changed.notify_all();
  }
  curl_slist_free_all(t.header_list);
  curl_easy_cleanup(t.easy);
  t.easy = nullptr;
  t.header_list = nullptr;
  std::lock_guard lock(workers->mutex);
  if (--workers->running == 0) workers->idle.notify_all();
}

void cancel_transfer(Transfer& t) {
  std::lock_guard lock(t.mutex);
  t.cancelled = true;
  t.changed.notify_all();
}

}  // namespace

// Looks for transfers nobody reads, a few times per unread limit.
class HttpClient::Janitor {
 public:
  Janitor(HttpClient& client, std::chrono::milliseconds every)
      : thread_([this, &client, every] {
          std::unique_lock lock(mutex_);
          while (!wake_.wait_for(lock, every, [this] { return stopping_; })) {
            lock.unlock();
            client.sweep_unread();
            lock.lock();
          }
        }) {}
  ~Janitor() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the rest exists
};

HttpClient::HttpClient(ClientOptions options) : options_(options), workers_(std::make_shared<WorkerCount>()) {
  global_init();
  const auto every = std::chrono::duration_cast<std::chrono::milliseconds>(options_.unread_timeout) / 4;
  janitor_ = std::make_unique<Janitor>(*this, std::clamp(every, std::chrono::milliseconds(50),
                                                         std::chrono::milliseconds(5000)));
}

HttpClient::~HttpClient() {
  std::map<std::uint32_t, std::shared_ptr<Transfer>> all;
  {
    std::lock_guard lock(mutex_);
    all.swap(transfers_);
  }
  for (auto& [rid, t] : all) cancel_transfer(*t);
  std::unique_lock lock(workers_->mutex);
  workers_->idle.wait(lock, [&] { return workers_->running == 0; });
}

std::uint32_t HttpClient::fetch(FetchRequest request, std::string owner) {
  if (!is_token(request.method)) throw HttpError("Invalid HTTP method: " + request.method);
  for (auto& c : request.method) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  check_url(request.url);
  for (const auto& [name, value] : request.headers) {
    if (!is_token(name)) throw HttpError("Invalid header name: " + name);
    if (!is_safe_value(value)) throw HttpError("Header " + name + " has a value with control characters");
  }

  auto transfer = std::make_shared<Transfer>();
  transfer->max_buffered = options_.max_buffered;
  transfer->redirects = options_.redirects;
  transfer->max_redirects = options_.max_redirects;
  transfer->origin = origin_of(request.url);
  transfer->head_timeout = options_.head_timeout;
  transfer->idle_timeout = options_.idle_timeout;
  transfer->owner = std::move(owner);
  transfer->easy = curl_easy_init();
  if (!transfer->easy) throw HttpError("Could not start an HTTP request");
  configure(*transfer, request, options_);

  std::uint32_t rid;
  {
    std::lock_guard lock(mutex_);
    rid = next_id_++;
    transfers_.emplace(rid, transfer);
  }
  {
    std::lock_guard lock(workers_->mutex);
    ++workers_->running;
  }
  std::thread(run_transfer, transfer, workers_).detach();
  return rid;
}

std::shared_ptr<Transfer> HttpClient::find(std::uint32_t rid) const {
  std::lock_guard lock(mutex_);
  auto it = transfers_.find(rid);
  if (it == transfers_.end()) throw HttpError("Unknown request id " + std::to_string(rid));
  return it->second;
}

void HttpClient::forget(std::uint32_t rid) {
  std::lock_guard lock(mutex_);
  transfers_.erase(rid);
}

ResponseHead HttpClient::send(std::uint32_t rid) {
  auto t = find(rid);
  ReaderMark reading(*t);
  std::unique_lock lock(t->mutex);
  t->changed.wait(lock, [&] { return t->head_ready || t->finished || t->cancelled; });
  if (t->head_ready) return t->head;
  std::string failure = t->failure.value_or("The request was cancelled");
  lock.unlock();
  forget(rid);
  throw HttpError(failure);
}

BodyChunk HttpClient::take_buffered(std::uint32_t rid) {
  auto t = find(rid);
  ReaderMark reading(*t);
  std::unique_lock lock(t->mutex);
  std::size_t n = std::min(t->buffered.size(), options_.max_chunk);
  BodyChunk chunk{t->buffered.substr(0, n), false};
  t->buffered.erase(0, n);
  if (n > 0) t->changed.notify_all();  // room for the writer
  chunk.done = t->finished && t->buffered.empty() && !t->failure && !t->cancelled;
  lock.unlock();
  if (chunk.done) forget(rid);
  return chunk;
}

BodyChunk HttpClient::read_body(std::uint32_t rid) {
  auto t = find(rid);
  ReaderMark reading(*t);
  std::unique_lock lock(t->mutex);
  t->changed.wait(lock, [&] { return !t->buffered.empty() || t->finished || t->cancelled; });
  if (!t->buffered.empty()) {
    std::size_t n = std::min(t->buffered.size(), options_.max_chunk);
    BodyChunk chunk{t->buffered.substr(0, n), false};
    t->buffered.erase(0, n);
    t->changed.notify_all();  // room for the writer
    return chunk;
  }
  std::optional<std::string> failure = t->cancelled ? std::optional<std::string>("The request was cancelled")
                                                    : t->failure;
  lock.unlock();
  forget(rid);
  if (failure) throw HttpError(*failure);
  return BodyChunk{{}, true};
}

void HttpClient::cancel(std::uint32_t rid) {
  std::shared_ptr<Transfer> t;
  {
    std::lock_guard lock(mutex_);
    auto it = transfers_.find(rid);
    if (it == transfers_.end()) return;
    t = it->second;
    transfers_.erase(it);
  }
  cancel_transfer(*t);
}

void HttpClient::cancel_owner(const std::string& owner) {
  cancel_where([&](Transfer& t) { return t.owner == owner; });
}

void HttpClient::cancel_all() {
  cancel_where([](Transfer&) { return true; });
}

void HttpClient::cancel_where(const std::function<bool(Transfer&)>& which) {
  std::vector<std::shared_ptr<Transfer>> gone;
  {
    std::lock_guard lock(mutex_);
    for (auto it = transfers_.begin(); it != transfers_.end();) {
      if (which(*it->second)) {
        gone.push_back(it->second);
        it = transfers_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& t : gone) cancel_transfer(*t);
}

void HttpClient::sweep_unread() {
  const auto now = Clock::now();
  cancel_where([&](Transfer& t) {
    std::lock_guard lock(t.mutex);
    return t.readers == 0 && now - t.last_asked > options_.unread_timeout;
  });
}

std::size_t HttpClient::open_requests() const {
  std::lock_guard lock(mutex_);
  return transfers_.size();
}

}  // namespace zorvek::http
