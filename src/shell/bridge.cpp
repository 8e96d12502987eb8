// The bridge: one message per command call, answered through the reply object; events go to
// every window's page.
#include "lib/page_reply.h"
#include "shell/main_thread.h"
#include "shell/pending_replies.h"
#include "shell/shell_impl.h"

#include <string>

namespace zorvek {

namespace {

// The page's reply object and the JS context its answer is made in, kept by the main thread's
// table of pending replies (shell/pending_replies.h): answered and released there only.
class BridgeReply : public PendingReplies::Waiting {
 public:
  BridgeReply(WebKitScriptMessageReply* reply, JSCContext* js, bool as_text)
      : reply_(webkit_script_message_reply_ref(reply)), js_(JSC_CONTEXT(g_object_ref(js))), as_text_(as_text) {}
  ~BridgeReply() override {
    expect_main_thread("a page's reply released");
    webkit_script_message_reply_unref(reply_);
    g_object_unref(js_);
  }
  BridgeReply(const BridgeReply&) = delete;
  BridgeReply& operator=(const BridgeReply&) = delete;

  void answer(Reply r) override {
    expect_main_thread("a page's reply answered");
    if (as_text_) {
      // Handed over without a copy; an ASCII text becomes a one-byte-per-character JS string.
      auto* text = new std::string(page_reply_text(r));
      GBytes* bytes = g_bytes_new_with_free_func(
          text->data(), text->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, text);
      JSCValue* value = jsc_value_new_string_from_bytes(js_, bytes);
      g_bytes_unref(bytes);
      webkit_script_message_reply_return_value(reply_, value);
      g_object_unref(value);
    } else if (r.ok()) {
      const std::string text = page_reply_text(r);
      JSCValue* value = jsc_value_new_from_json(js_, text.c_str());
      webkit_script_message_reply_return_value(reply_, value);
      g_object_unref(value);
    } else {
      webkit_script_message_reply_return_error_message(reply_, page_error_text(r.error()).c_str());
    }
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* js_;
  // The page wrapper sends its message as one JSON text and gets one text back, parsed by the
  // page: far cheaper for large replies than a JS value built here and copied across processes
  // property by property. A message sent as a JS value gets a JS value back.
  bool as_text_;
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
  const bool as_text = jsc_value_is_string(value);
  // Answered on the main thread, whichever thread finishes the command.
  Respond respond = replies.add(std::make_unique<BridgeReply>(reply, jsc_value_get_context(value), as_text));
  if (ending) return respond(Reply::failure("the program is ending"));

  std::string text;
  if (as_text) {
    // A UTF-16 unit is at least one UTF-8 byte: a string longer than the limit in units is too
    // large in bytes as well.
    const auto units = js_string_length(value);
    if (units && *units > double(message_limits.max_bytes))
      return respond(Reply::failure(message_too_large_text(std::size_t(*units), message_limits.max_bytes)));
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    text.assign(data ? data : "", size);
    g_bytes_unref(bytes);
  } else {
    char* json = jsc_value_to_json(value, 0);
    text = json ? json : "null";
    g_free(json);
  }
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
