// The bridge: one message per command call, answered through the reply object; events go to
// every window's page.
#include "lib/page_reply.h"
#include "shell/main_thread.h"
#include "shell/pending_replies.h"
#include "shell/shell_impl.h"

#include <string>

namespace zorvek {

namespace {

// The page's reply object, kept by the main thread's table of pending replies
// (shell/pending_replies.h): answered and released there only. It holds no JS value and no JS
// context. The context a message's value lives in is WebKit's own, made on demand and dropped on
// WebKit's timer; a reply that waited longer would hold its last reference, and releasing that
// would tear down the JS virtual machine while WebKit goes on with a new one. So every answer,
// value or error, goes as a C string, the one form of answer that makes no JS value in this
// process; the page reads it from its promise's rejection.
class BridgeReply : public PendingReplies::Waiting {
 public:
  explicit BridgeReply(WebKitScriptMessageReply* reply) : reply_(webkit_script_message_reply_ref(reply)) {}
  ~BridgeReply() override {
    expect_main_thread("a page's reply released");
    webkit_script_message_reply_unref(reply_);
  }
  BridgeReply(const BridgeReply&) = delete;
  BridgeReply& operator=(const BridgeReply&) = delete;

  void answer(Reply r) override {
    expect_main_thread("a page's reply answered");
    webkit_script_message_reply_return_error_message(reply_, page_reply_text(r).c_str());
  }

 private:
  WebKitScriptMessageReply* reply_;
};

// The length of a JS string without converting it, so a huge one is refused before it is copied.
std::optional<double> js_string_length(JSCValue* value) {
  JSCValue* length = jsc_value_object_get_property(value, "length");
  if (!length) return std::nullopt;
  std::optional<double> n;
  if (jsc_value_is_number(length)) n = jsc_value_to_double(length);
  g_object_unref(length);
  return n;
}

}  // namespace

void Shell::Impl::handle_message(Window* w, JSCValue* value, WebKitScriptMessageReply* reply) {
  // Answered on the main thread, whichever thread finishes the command.
  Respond respond = replies.add(std::make_unique<BridgeReply>(reply));
  if (ending) return respond(Reply::failure("the program is ending"));
  // The page wrapper sends its call as one JSON text and parses the one text it gets back: far
  // cheaper for large replies than a JS value, and answerable without one.
  if (!jsc_value_is_string(value)) return respond(Reply::failure("A call is sent as one JSON text"));

  // A UTF-16 unit is at least one UTF-8 byte: a string longer than the limit in units is too
  // large in bytes as well.
  const auto units = js_string_length(value);
  if (units && *units > double(message_limits.max_bytes))
    return respond(Reply::failure(message_too_large_text(std::size_t(*units), message_limits.max_bytes)));
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string text(data ? data : "", size);
  g_bytes_unref(bytes);
  const char* uri = webkit_web_view_get_uri(w->view);
  router.route(w->label, uri ? uri : "", std::move(text), std::move(respond));
}

void Shell::emit_to(const std::string& label, const std::string& event, const Json& payload,
                    std::function<void(bool)> heard) {
  const std::string script = page_event_script(event, payload, nullptr);
  run_on_main([this, label, script, heard = std::move(heard)]() mutable {
    auto* w = impl_->find(label);
    if (!w) return heard(false);
    auto* pending = new std::function<void(bool)>(std::move(heard));
    webkit_web_view_evaluate_javascript(
        w->view, script.c_str(), -1, nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::function<void(bool)>> done(static_cast<std::function<void(bool)>*>(data));
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
          const bool took = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
          if (value) g_object_unref(value);
          if (error) g_error_free(error);
          (*done)(took);
        },
        pending);
  });
}

void Shell::Impl::deliver_event(const std::string& event, const Json& payload, const Json& stream) {
  const std::string script = page_event_script(event, payload, stream);
  run_on_main([this, script] {
    for (const auto& w : windows)
      webkit_web_view_evaluate_javascript(w->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

}  // namespace zorvek
