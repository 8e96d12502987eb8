#pragma once
// The HTTP plug-in's commands as the pages call them ("plugin:http|fetch" and its three
// companions), each reading its JSON arguments and answering a Reply. `fetch_send` and
// `fetch_read_body` wait for the network: run them off the main thread.
//
//   fetch            {method, url, headers: [[name, value], ...], data: base64 text or null,
//                     text: the body as text, or null (at most one of the two)} -> request id
//   fetch_send       {rid} -> {status, statusText, url, headers: [[name, value], ...],
//                                body: {data: base64 text, done: bool}} (the bytes that came with the head)
//   fetch_read_body  {rid} -> {data: base64 text, done: bool}
//   fetch_cancel     {rid} -> null
#include "lib/reply.h"
#include "http/http_client.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zorvek::http {

// `owner` names the page that starts the request (see HttpClient::cancel_owner).
Reply fetch_command(HttpClient& client, const Json& args, const std::string& owner = {});
Reply fetch_send_command(HttpClient& client, const Json& args);
Reply fetch_read_body_command(HttpClient& client, const Json& args);
Reply fetch_cancel_command(HttpClient& client, const Json& args);

using PluginCommand = std::function<Reply(const Json& args, const std::string& owner)>;

// The four commands under their full names, bound to `client` (which must outlive them).
std::vector<std::pair<std::string, PluginCommand>> http_plugin_commands(HttpClient& client);

}  // namespace zorvek::http
