/*
 * Turns the pages' JSON arguments into HttpClient calls, and their results or failures into
 * Replies. `fetch` reads and checks the method, url, headers and a body given either as base64
 * `data` or as plain `text`, then starts the request under the page's owner name. `fetch_send`
 * waits for the head and carries along any body bytes already buffered. `fetch_read_body` hands
 * out the next chunk as base64, and `fetch_cancel` forgets the id. Each command runs inside
 * `guarded`, so a bad argument or a failed transfer comes back as a failure Reply with text.
 */
#include "http/http_commands.h"

#include "lib/base64.h"
#include "lib/json_read.h"

namespace zorvek::http {
namespace {

// The first problem with the arguments, as the page is told it.
std::string argument_error(const char* command, const char* key, const std::string& why) {
  // For example, command "fetch", key "url" and why "expected a string" give "invalid args `url`
  // for command `fetch`: expected a string".
  return std::string("invalid args `") + key + "` for command `" + command + "`: " + why;
}

// Thrown rather than returned, so the readers can stop at the first problem from any depth; only
// `guarded` catches it.
struct ArgError {
  std::string text;
};

// A missing `rid` and one that json_read::u32 refuses both fail with the calling command's name in
// the text.
std::uint32_t read_rid(const char* command, const Json& args) {
  auto field = json_read::field(args, "rid");
  if (!field.ok()) throw ArgError{argument_error(command, "rid", field.error())};
  auto rid = json_read::u32(field.value());
  if (!rid.ok()) throw ArgError{argument_error(command, "rid", rid.error())};
  return rid.value();
}

FetchRequest read_request(const Json& args) {
  constexpr const char* kCommand = "fetch";
  FetchRequest request;
  // Both keys are required strings; the conditional picks which field the text lands in, so a
  // given "method" replaces the default "GET".
  for (const char* key : {"method", "url"}) {
    auto field = json_read::field(args, key);
    if (!field.ok()) throw ArgError{argument_error(kCommand, key, field.error())};
    auto text = json_read::string(field.value());
    if (!text.ok()) throw ArgError{argument_error(kCommand, key, text.error())};
    (std::string_view(key) == "method" ? request.method : request.url) = text.value();
  }
  // Absent or null headers leave the list empty; otherwise every entry must be a two-string array,
  // kept in order with repeated names as given.
  if (args.contains("headers") && !args["headers"].is_null()) {
    const Json& headers = args["headers"];
    if (!headers.is_array())
      throw ArgError{
          argument_error(kCommand, "headers", json_read::invalid_type(headers, "a list of [name, value] pairs"))};
    for (const Json& pair : headers) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
        throw ArgError{
            argument_error(kCommand, "headers", json_read::invalid_type(pair, "a [name, value] pair of strings"))};
      }
      request.headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    }
  }
  if (args.contains("data") && !args["data"].is_null()) {
    auto text = json_read::string(args["data"]);
    if (!text.ok()) throw ArgError{argument_error(kCommand, "data", text.error())};
    auto bytes = base64::decode(text.value());
    // A `data` string that base64::decode refuses fails here, before any request exists.
    if (!bytes) throw ArgError{argument_error(kCommand, "data", "the body is not base64 text")};
    request.body = std::string(bytes->begin(), bytes->end());
  }
  // A text body travels as it is: encoding a long conversation as base64 in the page took longer
  // than sending it.
  if (args.contains("text") && !args["text"].is_null()) {
    // `data` is read first, so giving both fails here and names `text`; with neither, the body
    // stays unset, which differs from an empty body.
    if (request.body) throw ArgError{argument_error(kCommand, "text", "a body is given as `data` already")};
    auto text = json_read::string(args["text"]);
    if (!text.ok()) throw ArgError{argument_error(kCommand, "text", text.error())};
    request.body = text.value();
  }
  return request;
}

// Pairs as arrays rather than an object, so repeated names and their order survive the trip to the
// page.
Json header_pairs(const HeaderList& headers) {
  Json list = Json::array();
  for (const auto& [name, value] : headers) list.push_back(Json::array({name, value}));
  return list;
}

// An empty chunk with done true encodes as an empty `data` string.
Json chunk_json(const BodyChunk& chunk) {
  auto bytes = reinterpret_cast<const std::uint8_t*>(chunk.data.data());
  return Json{{"data", base64::encode({bytes, chunk.data.size()})}, {"done", chunk.done}};
}

// Only ArgError and HttpError become failure Replies; any other exception leaves the command.
template <class F>
Reply guarded(F&& body) {
  try {
    return body();
  } catch (const ArgError& e) {
    return Reply::failure(e.text);
  } catch (const HttpError& e) {
    return Reply::failure(e.what());
  }
}

}  // namespace

Reply fetch_command(HttpClient& client, const Json& args, const std::string& owner) {
  // read_request runs first, so a bad argument starts nothing and uses no id.
  return guarded([&] { return Reply::success(client.fetch(read_request(args), owner)); });
}

Reply fetch_send_command(HttpClient& client, const Json& args) {
  return guarded([&] {
    const std::uint32_t rid = read_rid("fetch_send", args);
    // If the transfer failed, send throws and take_buffered is never reached.
    ResponseHead head = client.send(rid);
    // The body bytes that came with the head travel with it: the page's first read is saved.
    BodyChunk first = client.take_buffered(rid);
    return Reply::success(Json{{"status", head.status},
                               {"statusText", head.status_text},
                               {"url", head.url},
                               {"headers", header_pairs(head.headers)},
                               {"body", chunk_json(first)}});
  });
}

Reply fetch_read_body_command(HttpClient& client, const Json& args) {
  return guarded([&] { return Reply::success(chunk_json(client.read_body(read_rid("fetch_read_body", args)))); });
}

Reply fetch_cancel_command(HttpClient& client, const Json& args) {
  return guarded([&] {
    client.cancel(read_rid("fetch_cancel", args));
    return Reply::success();
  });
}

// Each entry holds `client` by reference; only `fetch` uses the owner name.
std::vector<std::pair<std::string, PluginCommand>> http_plugin_commands(HttpClient& client) {
  return {
      {"plugin:http|fetch",
       [&client](const Json& a, const std::string& owner) { return fetch_command(client, a, owner); }},
      {"plugin:http|fetch_send",
       [&client](const Json& a, const std::string&) { return fetch_send_command(client, a); }},
      {"plugin:http|fetch_read_body",
       [&client](const Json& a, const std::string&) { return fetch_read_body_command(client, a); }},
      {"plugin:http|fetch_cancel",
       [&client](const Json& a, const std::string&) { return fetch_cancel_command(client, a); }},
  };
}

}  // namespace zorvek::http
