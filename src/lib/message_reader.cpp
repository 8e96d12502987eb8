#include "lib/message_reader.h"

#include <unordered_map>
#include <vector>

namespace zorvek {

namespace {

// Builds the value from the reader's events. Values are appended to the open container; an
// object switches from a linear look-up of repeated keys to a hash index once it is no longer
// small, so N keys cost O(N) however they are named.
class OrderedBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  explicit OrderedBuilder(std::size_t max_depth) : max_depth_(max_depth) {}

  bool null() { return put(Json(nullptr)) != nullptr; }
  bool boolean(bool v) { return put(Json(v)) != nullptr; }
  bool number_integer(number_integer_t v) { return put(Json(v)) != nullptr; }
  bool number_unsigned(number_unsigned_t v) { return put(Json(v)) != nullptr; }
  bool number_float(number_float_t v, const string_t&) { return put(Json(v)) != nullptr; }
  bool string(string_t& v) { return put(Json(std::move(v))) != nullptr; }
  bool binary(binary_t& v) { return put(Json::binary(std::move(v))) != nullptr; }

  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool key(string_t& k) {
    open_.back().key = std::move(k);
    return true;
  }
  bool end_object() {
    open_.pop_back();
    return true;
  }
  bool end_array() {
    open_.pop_back();
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    error_ = e.what();
    return false;
  }

  Json& root() { return root_; }
  const std::string& error() const { return error_; }

 private:
  static constexpr std::size_t kIndexFrom = 16;

  struct Frame {
    Json* value;
    std::string key;                                     // of the next member, for an object
    std::unordered_map<std::string, std::size_t> index;  // key -> position, once the object is large
  };

  bool open(Json container) {
    if (open_.size() >= max_depth_) {
      error_ = "nested more than " + std::to_string(max_depth_) + " levels deep";
      return false;
    }
    Json* slot = put(std::move(container));
    open_.push_back(Frame{slot, {}, {}});
    return true;
  }

  // Places `v` in the open container (or as the root) and returns where it now lives. Pointers
  // to open containers stay valid: only the innermost one grows.
  Json* put(Json v) {
    if (open_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Frame& f = open_.back();
    if (f.value->is_array()) {
      auto& array = f.value->get_ref<Json::array_t&>();
      array.push_back(std::move(v));
      return &array.back();
    }
    // The ordered map is a vector of pairs underneath: append to it directly, having checked for
    // a repeat ourselves.
    Json::object_t::Container& members = f.value->get_ref<Json::object_t&>();
    if (auto at = find(f, members); at != members.size()) {
      members[at].second = std::move(v);
      return &members[at].second;
    }
    if (!f.index.empty() || members.size() + 1 >= kIndexFrom) {
      if (f.index.empty())
        for (std::size_t i = 0; i < members.size(); ++i) f.index.emplace(members[i].first, i);
      f.index.emplace(f.key, members.size());
    }
    members.emplace_back(std::move(f.key), std::move(v));
    return &members.back().second;
  }

  static std::size_t find(const Frame& f, const Json::object_t::Container& members) {
    if (!f.index.empty()) {
      auto it = f.index.find(f.key);
      return it == f.index.end() ? members.size() : it->second;
    }
    for (std::size_t i = 0; i < members.size(); ++i)
      if (members[i].first == f.key) return i;
    return members.size();
  }

  const std::size_t max_depth_;
  Json root_;
  std::vector<Frame> open_;
  std::string error_;
};

}  // namespace

std::string message_too_large_text(std::size_t size, std::size_t limit) {
  return "The message is too large: " + std::to_string(size) + " bytes, at most " + std::to_string(limit) +
         " bytes can be sent";
}

json_read::Result<Json> parse_untrusted_json(std::string_view text, const MessageLimits& limits) {
  using R = json_read::Result<Json>;
  if (text.size() > limits.max_bytes) return R::fail(message_too_large_text(text.size(), limits.max_bytes));
  OrderedBuilder builder(limits.max_depth);
  if (!Json::sax_parse(text.begin(), text.end(), &builder)) return R::fail("invalid JSON: " + builder.error());
  return std::move(builder.root());
}

json_read::Result<CommandMessage> read_command_message(std::string_view text, const MessageLimits& limits) {
  using R = json_read::Result<CommandMessage>;
  auto parsed = parse_untrusted_json(text, limits);
  if (!parsed.ok())
    return R::fail(text.size() > limits.max_bytes ? parsed.error()
                                                  : std::string(kInvalidMessageText) + " (" + parsed.error() + ")");
  Json& message = parsed.value();
  if (!message.is_object()) return R::fail(std::string(kInvalidMessageText));
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return R::fail(std::string(kInvalidMessageText));
  CommandMessage out{cmd->get<std::string>(), Json::object()};
  if (auto args = message.find("args"); args != message.end()) out.args = std::move(*args);
  return out;
}

}  // namespace zorvek
