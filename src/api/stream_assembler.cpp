#include "api/stream_assembler.h"

namespace zorvek::api {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Checks the UTF-8 sequence at the start of `s`: its length when valid; otherwise 0, with
// `invalid` set to the bytes one replacement covers (the longest start of a valid sequence).
std::size_t sequence_length(std::string_view s, std::size_t& invalid) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  invalid = 1;
  if (c < 0x80) return 1;
  std::size_t n;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (s.size() < 2 || b(1) < lo || b(1) > hi) return 0;
  std::size_t k = 2;
  while (k < n && k < s.size() && (b(k) & 0xC0) == 0x80) ++k;
  if (k == n) return n;
  invalid = k;
  return 0;
}

std::string_view trim(std::string_view s) {
  constexpr std::string_view ws = " \t\r\n\f\v";
  const auto begin = s.find_first_not_of(ws);
  if (begin == std::string_view::npos) return {};
  return s.substr(begin, s.find_last_not_of(ws) - begin + 1);
}

}  // namespace

std::string valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    // Runs of ASCII are copied at once.
    std::size_t j = i;
    while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) < 0x80) ++j;
    out.append(bytes.substr(i, j - i));
    if ((i = j) >= bytes.size()) break;
    std::size_t invalid;
    if (const std::size_t n = sequence_length(bytes.substr(i), invalid)) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      out.append(kReplacement);
      i += invalid;
    }
  }
  return out;
}

void StreamAssembler::feed(std::string_view bytes) {
  bool done = false;
  std::size_t start = 0;
  for (std::size_t nl; (nl = bytes.find('\n', start)) != std::string_view::npos; start = nl + 1) {
    if (done) continue;  // lines after "[DONE]" in the same read are dropped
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

bool StreamAssembler::take_line(std::string_view raw) {
  std::string_view line = trim(raw);
  if (line.size() <= 6 || !line.starts_with("data: ")) return true;
  const std::string text = valid_utf8(line.substr(6));
  if (text == "[DONE]") return false;
  auto event = nlohmann::ordered_json::parse(text, nullptr, false);
  if (event.is_discarded() || !event.is_object()) return true;
  if (!usage_) {
    if (auto u = event.find("usage"); u != event.end() && !u->is_null()) usage_ = *u;
  }
  auto choices = event.find("choices");
  if (choices == event.end() || !choices->is_array() || choices->empty()) return true;
  const auto& first = choices->front();
  if (!first.is_object()) return true;
  auto delta = first.find("delta");
  if (delta == first.end() || !delta->is_object()) return true;
  auto content = delta->find("content");
  if (content == delta->end() || !content->is_string()) return true;
  const auto& piece = content->get_ref<const std::string&>();
  answer_ += piece;
  sink_(piece);
  return true;
}

}  // namespace zorvek::api
