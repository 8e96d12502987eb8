// The text a page receives for a reply, whatever bytes the native texts in it hold: always valid
// UTF-8 without a NUL (WebKit takes it as a C string), and always readable by the page's bridge
// ("!" and the error text, or JSON that reads back to the same texts, each invalid sequence
// replaced).
#include "lib/json_text.h"
#include "lib/page_reply.h"
#include "lib/utf8.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using zorvek::Json;
using zorvek::Reply;

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

// What the page's JSON.parse would make of the text; aborts when it could not read it.
Json page_reads(const std::string& text) {
  check(zorvek::utf8::is_valid(text));
  check(text.find('\0') == std::string::npos);
  check(!text.starts_with("!"));
  const Json value = Json::parse(text, nullptr, false);
  check(!value.is_discarded());
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // One part of the input a member name, the rest a text.
  const std::size_t cut = size ? data[0] % (size + 1) : 0;
  std::string name = bytes.substr(0, cut);
  const std::string text = bytes.substr(cut);
  if (name == "list") name = "not the list";
  const std::string valid_text = zorvek::utf8::valid(text);

  Reply failed = Reply::failure(bytes);
  const std::string rejection = zorvek::page_reply_text(failed);
  check(zorvek::utf8::is_valid(rejection));
  check(rejection.find('\0') == std::string::npos);
  // Each NUL written as \u0000, everything else as it was.
  std::string expected = "!";
  for (char c : zorvek::utf8::valid(bytes)) expected += c == '\0' ? std::string("\\u0000") : std::string(1, c);
  check(rejection == expected);

  Reply value = Reply::success(Json{{name, text}, {"list", Json::array({text, 1, nullptr})}});
  const Json read = page_reads(zorvek::page_reply_text(value));
  check(read.size() == 2);
  check(read["list"][0] == valid_text);
  check(read[zorvek::utf8::valid(name)] == valid_text);

  // A reply written straight as text, as large ones are.
  std::string written = "{";
  zorvek::json_text::append_string(written, name);
  written += ":";
  zorvek::json_text::append_string(written, text);
  written += "}";
  Reply raw = Reply::success_text(written);
  check(page_reads(zorvek::page_reply_text(raw))[zorvek::utf8::valid(name)] == valid_text);
  return 0;
}
