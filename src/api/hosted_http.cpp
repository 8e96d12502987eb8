/*
 * Runs one hosted HTTP exchange on its own client. The constructor builds the client from the
 * redirect choice and the silence limit, sends the request, and waits for the response head. When
 * an idle limit is set, a watcher thread cancels the transfer once last_activity_ has not moved
 * for that long; next_piece refreshes it with every chunk. Client failures become SendFailed or
 * ReadFailed, and their text is swapped for the idle text when the watcher fired. fetch_body wraps
 * these steps and turns every failure into a HostedError.
 */
#include "api/hosted_http.h"

#include "api/conventions.h"

#include "lib/log.h"
#include "lib/utf8.h"

#include <algorithm>
#include <cctype>

namespace zorvek::api {

namespace {

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Lowercases first, so "Authorization", "AUTHORIZATION" and "Service_Key" are all hidden.
bool is_secret_header(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower == "authorization" || lower == "service_key";
}

http::ClientOptions options_for(Redirects redirects, std::chrono::seconds silence) {
  http::ClientOptions options;
  options.idle_timeout = silence;
  // The head gets twice the silence limit: a 300 s silence limit allows 600 s for the head.
  options.head_timeout = 2 * silence;
  options.redirects = redirects == Redirects::Refuse ? http::ClientOptions::Redirects::None
                                                     : http::ClientOptions::Redirects::Any;
  return options;
}

}  // namespace

// Writes one request line, then each header on its own line indented by two spaces, for example
// "POST <url>", then "  Authorization: [hidden]".
std::string describe_for_log(const http::FetchRequest& request) {
  std::string text = request.method + " " + request.url;
  for (const auto& [name, value] : request.headers)
    text += "\n  " + name + ": " + (is_secret_header(name) ? "[hidden]" : value);
  return text;
}

HostedResponse::HostedResponse(http::FetchRequest request, Redirects redirects, std::chrono::seconds silence,
                               std::chrono::milliseconds idle)
    : client_(options_for(redirects, silence)), idle_(idle) {
  // The description is built only when debug logging is on, so other runs do no string work here.
  if (log::enabled(log::Level::Debug)) log::debug("hosted request: " + describe_for_log(request));
  try {
    rid_ = client_.fetch(std::move(request));
  } catch (const http::HttpError& e) {
    throw SendFailed(e.what());
  }
  // Must come before the watcher starts: last_activity_ begins at zero, and a deadline counted
  // from the clock's epoch would already have passed, so the watcher would cancel at once.
  touch();
  // The thread uses this object, so it is joined before the members go away, by stop_watcher in
  // the destructor or on the failure path below.
  if (idle_.count() > 0) watcher_ = std::thread([this] { watch(); });
  try {
    head_ = client_.send(rid_);
  } catch (const http::HttpError& e) {
    // timed_out_ is set before the cancel, so a failure caused by the watcher reports the idle
    // limit instead of the client's own cancel text.
    const std::string text = timed_out_ ? idle_text() : e.what();
    stop_watcher();  // a constructor that throws runs no destructor
    throw SendFailed(text);
  }
  // Touching again after the head arrives makes the body's idle time count from that moment.
  touch();
}

HostedResponse::~HostedResponse() { stop_watcher(); }

// stop_watch_ is set under the mutex, so the watcher cannot test its predicate, miss the change
// and then sleep through the notify.
void HostedResponse::stop_watcher() {
  if (watcher_.joinable()) {
    {
      std::lock_guard lock(watch_mutex_);
      stop_watch_ = true;
    }
    watch_wake_.notify_all();
    watcher_.join();
  }
}

void HostedResponse::touch() { last_activity_.store(now_ns(), std::memory_order_relaxed); }

// An idle limit of 60000 ms gives "60 seconds"; one of 1500 ms gives "1500 ms".
std::string HostedResponse::idle_text() const {
  const auto ms = idle_.count();
  const std::string span = ms % 1000 == 0 ? std::to_string(ms / 1000) + " seconds" : std::to_string(ms) + " ms";
  return "The service sent nothing for " + span + "; the answer was stopped";
}

// Cancels the transfer once no byte has arrived for the idle limit.
void HostedResponse::watch() {
  std::unique_lock lock(watch_mutex_);
  for (;;) {
    // The deadline is recomputed on every pass. A touch made while the thread slept moves it
    // later, and the loop simply waits again.
    const auto deadline = std::chrono::steady_clock::time_point(
                              std::chrono::nanoseconds(last_activity_.load(std::memory_order_relaxed))) +
                          idle_;
    if (std::chrono::steady_clock::now() >= deadline) {
      timed_out_ = true;
      client_.cancel(rid_);
      return;
    }
    // Returns true only when stop_watch_ was set; a timeout returns false and leads to the next
    // check.
    if (watch_wake_.wait_until(lock, deadline, [this] { return stop_watch_; })) return;
  }
}

std::optional<std::string> HostedResponse::next_piece() {
  // After the end or a failure, no further read reaches the client.
  if (done_) return std::nullopt;
  try {
    http::BodyChunk chunk = client_.read_body(rid_);
    touch();
    if (chunk.done) {
      done_ = true;
      return std::nullopt;
    }
    return std::move(chunk.data);
  } catch (const http::HttpError& e) {
    // done_ is set on failure too, so later calls return nothing instead of reading a failed
    // transfer again.
    done_ = true;
    throw ReadFailed(timed_out_ ? idle_text() : e.what());
  }
}

std::string HostedResponse::read_all() {
  std::string body;
  while (auto piece = next_piece()) body += *piece;
  return body;
}

std::string HostedResponse::read_text() { return utf8::valid(read_all()); }

// Only a ReadFailed is replaced by the fallback text; any other exception still propagates.
std::string HostedResponse::read_failure_text(std::string_view unreadable) {
  try {
    return read_text();
  } catch (const ReadFailed&) {
    return std::string(unreadable);
  }
}

// Always refuses redirects, because the request carries stored credentials.
std::string fetch_body(http::FetchRequest request, std::chrono::seconds silence, const ReplyTexts& texts) {
  std::optional<HostedResponse> response;
  try {
    response.emplace(std::move(request), Redirects::Refuse, silence);
  } catch (const SendFailed& e) {
    throw HostedError(std::string(texts.send_failed) + ": " + send_error_text(e.what()));
  }
  // For a status outside 200–299, the failed body is read as text and passed, with the two member
  // names, to server_error_text.
  if (!response->success())
    throw HostedError(server_error_text(response->status(), response->reason(), response->read_failure_text(),
                                        texts.first_member, texts.second_member));
  try {
    // A successful body is returned as raw bytes, without the UTF-8 repair that read_text applies.
    return response->read_all();
  } catch (const ReadFailed& e) {
    throw HostedError(std::string(texts.parse_failed) + ": " + e.what());
  }
}

}  // namespace zorvek::api
