/*
 * Splits the streamed bytes into lines, keeping an unfinished line in partial_ across feeds.
 * take_line accepts only "data: " lines. It reads each event with EventReader, a SAX reader that
 * finds the content text and notices a usage member without building the document. When usage is
 * present and none is stored yet, the event is parsed whole once to keep it. Each content piece is
 * added to answer_ and passed to the sink.
 */
#include "api/stream_assembler.h"

#include "lib/text.h"
#include "lib/utf8.h"

#include <vector>

namespace zorvek::api {

// For example, feed("data: a\ndat") takes "data: a" and keeps "dat"; a later feed("a: b\n")
// completes the line "data: b".
void StreamAssembler::feed(std::string_view bytes) {
  bool done = false;
  std::size_t start = 0;
  for (std::size_t nl; (nl = bytes.find('\n', start)) != std::string_view::npos; start = nl + 1) {
    // done is local, so a "[DONE]" only stops the later lines of the same call; the next feed
    // starts afresh.
    if (done) continue;  // lines after "[DONE]" in the same read are dropped
    // With no partial line waiting, the line is read straight from the input, without copying it.
    if (partial_.empty()) {
      done = !take_line(bytes.substr(start, nl - start));
    } else {
      partial_.append(bytes.substr(start, nl - start));
      done = !take_line(partial_);
    }
    partial_.clear();
  }
  partial_.append(bytes.substr(start));
}

namespace {

// Reads one event without building it: finds choices[0].delta.content (the last one given, as
// a full reading would keep) and whether a non-null "usage" member is there.
class EventReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::optional<std::string> content;
  bool has_usage = false;

  // A null counts as no usage, so "usage": null is not kept.
  bool null() override { return value(false); }
  bool boolean(bool) override { return value(true); }
  bool number_integer(number_integer_t) override { return value(true); }
  bool number_unsigned(number_unsigned_t) override { return value(true); }
  bool number_float(number_float_t, const string_t&) override { return value(true); }
  bool binary(binary_t&) override { return value(true); }
  bool string(string_t& s) override {
    if (at_content()) content = std::move(s);
    return value(true);
  }
  bool start_object(std::size_t) override {
    // A new delta object or choices member replaces earlier content, so the last one given wins,
    // as a full reading would keep.
    if (at({Step::Key, "delta"}, 3) || at({Step::Key, "choices"}, 1)) content.reset();
    open(true);
    return true;
  }
  bool start_array(std::size_t) override {
    if (at({Step::Key, "choices"}, 1)) content.reset();
    open(false);
    return true;
  }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& k) override {
    auto& top = stack_.back();
    top.key = std::move(k);
    // Only a top-level usage key counts; one nested anywhere else is ignored.
    if (stack_.size() == 1 && top.key == "usage") usage_pending_ = true;
    return true;
  }
  // Returning false makes sax_parse report failure, which take_line treats as not JSON.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  enum class Step { Key, Index };
  struct Level {
    bool object;
    std::string key;
    std::size_t index = 0;
  };
  struct Want {
    Step step;
    const char* key;
  };

  // Whether the value now starting sits under `want` at container depth `depth`.
  bool at(Want want, std::size_t depth) const {
    if (stack_.size() != depth) return false;
    const Level& top = stack_.back();
    // For an Index step, only the first element of an array matches.
    return want.step == Step::Key ? top.object && top.key == want.key : !top.object && top.index == 0;
  }
  bool at_content() const {
    // Matches only the path choices[0].delta.content; later choices never supply content.
    return stack_.size() == 4 && stack_[0].object && stack_[0].key == "choices" && !stack_[1].object &&
           stack_[1].index == 0 && stack_[2].object && stack_[2].key == "delta" && stack_[3].object &&
           stack_[3].key == "content";
  }
  // Settles a pending usage key with this scalar, then advances the index of an enclosing array.
  bool value(bool not_null) {
    if (usage_pending_ && stack_.size() == 1) {
      has_usage = has_usage || not_null;
      usage_pending_ = false;
    }
    if (!stack_.empty() && !stack_.back().object) ++stack_.back().index;
    return true;
  }
  void open(bool object) {
    // A container value under usage counts as usage, even an empty object.
    if (usage_pending_ && stack_.size() == 1) {
      has_usage = true;
      usage_pending_ = false;
    }
    stack_.push_back({object, {}, 0});
  }
  bool close() {
    // The closed container was one element of its parent, so a parent array's index advances here.
    stack_.pop_back();
    if (!stack_.empty() && !stack_.back().object) ++stack_.back().index;
    return true;
  }

  std::vector<Level> stack_;
  bool usage_pending_ = false;
};

}  // namespace

bool StreamAssembler::take_line(std::string_view raw) {
  std::string_view line = trim(raw);
  // Lines of six characters or fewer cannot hold any data, so a bare "data: " is skipped together
  // with every non-data line.
  if (line.size() <= 6 || !line.starts_with("data: ")) return true;
  // Invalid UTF-8 is replaced before parsing, so a broken byte cannot make the event unreadable.
  const std::string text = utf8::valid(line.substr(6));
  if (text == "[DONE]") return false;
  EventReader reader;
  if (!nlohmann::json::sax_parse(text, &reader)) return true;  // not JSON
  // The check on usage_ keeps the first usage; later events carrying usage are not parsed again.
  if (reader.has_usage && !usage_) {
    // Rare: the one event that carries the usage is read whole to keep it.
    auto event = nlohmann::ordered_json::parse(text, nullptr, false);
    if (auto u = event.find("usage"); u != event.end() && !u->is_null()) usage_ = *u;
  }
  // Events without content, such as usage-only ones, add nothing to the answer.
  if (!reader.content) return true;
  answer_ += *reader.content;
  sink_(*reader.content);
  return true;
}

}  // namespace zorvek::api
