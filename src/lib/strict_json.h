#pragma once
// A JSON reader for records that must be read strictly: an object that names one member twice
// is refused (the default reader keeps the last one silently), and a record's members are read
// with the reader's usual fault texts ("missing field `url`", "invalid type: …, expected …").
#include "lib/json_read.h"

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zorvek::strict_json {

using Json = nlohmann::ordered_json;

class ParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The value of `text`; throws ParseError with the reader's description of the fault. With
// `listed` given, only those member names are refused when repeated (others keep the last).
Json parse(std::string_view text, std::initializer_list<std::string_view> listed = {});

// Typed members of an object; each throws ParseError naming the member and the fault.
// `optional_*` give the fallback when the member is missing or null.
const Json& object(const Json& v, const char* what);
std::string text(const Json& record, const char* key);
std::optional<std::string> optional_text(const Json& record, const char* key);
bool boolean(const Json& record, const char* key);
std::int32_t i32(const Json& record, const char* key);
std::optional<std::int64_t> optional_i64(const Json& record, const char* key);
const Json& array(const Json& record, const char* key);

}  // namespace zorvek::strict_json
