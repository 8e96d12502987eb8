/*
 * Transcribes recorded audio through the endpoints set in the chosen model's config.
 * transcribe_audio fetches that config and requires its user_audio part. It then decodes the
 * base64 audio strictly, after dropping any prefix up to a comma. It posts a multipart form to the
 * primary endpoint, then to the fallback when both its url and token are set. A successful body
 * becomes the transcript through transcript_from_body. When every attempt fails, it logs both
 * errors, starts an error report and throws one fixed text.
 */
#include "api/transcription.h"

#include "api/api_config.h"
#include "api/conventions.h"
#include "api/hosted_http.h"
#include "api/reports.h"
#include "lib/log.h"
#include "lib/text.h"

#include <openssl/rand.h>

#include <array>

namespace zorvek::api {

namespace {

// Standard base64 alphabet values 0–63; every other byte, including '=', '-' and '_', gives -1.
int symbol_value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

[[noreturn]] void decode_fault(const std::string& what) { throw HostedError("Failed to decode audio data: " + what); }

// Strips repeatedly from both ends, one whole UTF-8 sequence at a time, so mixed runs of spaces
// are all removed.
std::string_view trim_unicode(std::string_view s) {
  // ASCII white space plus the Unicode spaces a pasted text may carry (NBSP, line separators…).
  auto space_at_start = [](std::string_view t) -> std::size_t {
    if (t.empty()) return 0;
    const auto c = static_cast<unsigned char>(t[0]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    for (std::string_view sp : {"\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",
                                "\xE2\x81\x9F", "\xE3\x80\x80"})
      if (t.starts_with(sp)) return sp.size();
    // A range check on the third byte covers a run of three-byte sequences that share their first
    // two bytes, instead of listing each one.
    if (t.size() >= 3 && t.starts_with("\xE2\x80") && static_cast<unsigned char>(t[2]) >= 0x80 &&
        static_cast<unsigned char>(t[2]) <= 0x8A)
      return 3;
    return 0;
  };
  auto space_at_end = [](std::string_view t) -> std::size_t {
    if (t.empty()) return 0;
    const auto c = static_cast<unsigned char>(t.back());
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    for (std::string_view sp : {"\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",
                                "\xE2\x81\x9F", "\xE3\x80\x80"})
      if (t.ends_with(sp)) return sp.size();
    if (t.size() >= 3 && t.substr(t.size() - 3, 2) == "\xE2\x80" && static_cast<unsigned char>(t.back()) >= 0x80 &&
        static_cast<unsigned char>(t.back()) <= 0x8A)
      return 3;
    return 0;
  };
  while (std::size_t n = space_at_start(s)) s.remove_prefix(n);
  while (std::size_t n = space_at_end(s)) s.remove_suffix(n);
  return s;
}

// 16 random bytes written as 32 hex digits after the 10-character prefix give a 42-character
// boundary, new for each request.
std::string random_boundary() {
  std::array<unsigned char, 16> bytes{};
  RAND_bytes(bytes.data(), static_cast<int>(bytes.size()));
  static const char* hex = "0123456789abcdef";
  std::string out = "----zorvek";
  for (auto b : bytes) {
    // High nibble first, so the byte 0xA7 becomes "a7".
    out += hex[b >> 4];
    out += hex[b & 0xF];
  }
  return out;
}

// A form field name as browsers write it: quotes and line breaks escaped.
std::string field_name(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == '"')
      out += "%22";
    else if (c == '\r')
      out += "%0D";
    else if (c == '\n')
      out += "%0A";
    else
      out += c;
  }
  return out;
}

// Writes the audio part first, then the model field, then one field per header entry, and ends
// with the closing boundary followed by "--".
std::string multipart_body(const std::string& boundary, const std::vector<std::uint8_t>& audio,
                           const std::string& model, const std::vector<UserAudioHeader>& headers) {
  std::string body;
  body += "--" + boundary + "\r\n";
  body += "Content-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n";
  body += "Content-Type: audio/wav\r\n\r\n";
  body.append(reinterpret_cast<const char*>(audio.data()), audio.size());
  body += "\r\n";
  auto text_field = [&](std::string_view name, const std::string& value) {
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"" + field_name(name) + "\"\r\n\r\n";
    body += value + "\r\n";
  };
  text_field("model", model);
  for (const auto& h : headers) {
    // Keys are trimmed and blank ones skipped; values are written as they are.
    const std::string_view name = trim_unicode(h.key);
    if (!name.empty()) text_field(name, h.value);
  }
  body += "--" + boundary + "--\r\n";
  return body;
}

}  // namespace

std::vector<std::uint8_t> decode_audio_base64(std::string_view text) {
  text = trim_unicode(text);
  // Everything up to the first comma is dropped, so a data-URL prefix ending in "base64," goes.
  // Text without a comma is kept whole.
  if (auto comma = text.find(','); comma != std::string_view::npos) text.remove_prefix(comma + 1);

  std::size_t symbols = text.size();
  // Only the characters before the first '=' are symbols; everything from it on must be padding.
  if (auto pad = text.find('='); pad != std::string_view::npos) symbols = pad;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (i < symbols ? symbol_value(c) < 0 : c != '=') {
      // A symbol after the padding is reported at the padding's start.
      const std::size_t at = i < symbols ? i : symbols;
      decode_fault("Invalid symbol " + std::to_string(static_cast<unsigned char>(text[at])) + ", offset " +
                   std::to_string(at) + ".");
    }
  }
  // A remainder of 1 holds only 6 bits, too few for any byte.
  if (symbols % 4 == 1) decode_fault("Invalid input length: " + std::to_string(symbols));
  const std::size_t padding = text.size() - symbols;
  // Padding is required and must bring the length to a multiple of 4: "QQ==" passes, while "QQ"
  // and "QQ=" fail.
  if (padding != (4 - symbols % 4) % 4) decode_fault("Invalid padding");

  std::vector<std::uint8_t> out;
  out.reserve(symbols / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  // Each symbol adds 6 bits, and a byte is emitted whenever 8 are held. For "QQ==", 16 then 1040
  // with 12 bits gives the byte 65, leaving 4 zero bits.
  for (std::size_t i = 0; i < symbols; ++i) {
    acc = (acc << 6) | static_cast<std::uint32_t>(symbol_value(static_cast<unsigned char>(text[i])));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
      acc &= (1u << bits) - 1;
    }
  }
  // Leftover bits must be zero. "QR==" leaves 1041 & 15 = 1, so it is rejected even though it
  // would still yield 65.
  if (bits > 0 && acc != 0) {
    const std::size_t last = symbols - 1;
    decode_fault("Invalid last symbol " + std::to_string(static_cast<unsigned char>(text[last])) + ", offset " +
                 std::to_string(last) + ".");
  }
  return out;
}

// Non-JSON text is returned as it is. An object gives its first string among text, transcription
// and result, in that order. Anything else is serialised again: the JSON string "hi" comes back
// with its quotes.
std::string transcript_from_body(const std::string& body) {
  const Json parsed = Json::parse(body, nullptr, false);
  if (parsed.is_discarded()) return body;
  if (parsed.is_object()) {
    for (const char* key : {"text", "transcription", "result"})
      if (auto it = parsed.find(key); it != parsed.end() && it->is_string()) return it->get<std::string>();
  }
  return parsed.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Follows redirects, unlike requests that carry the stored credentials. A non-2xx status fails
// with the status line and the body text.
std::string perform_user_audio_transcription(const std::string& url, const std::string& token, const std::string& model,
                                             const std::vector<std::uint8_t>& audio,
                                             const std::vector<UserAudioHeader>& headers,
                                             std::chrono::seconds silence_limit) {
  const std::string boundary = random_boundary();
  http::FetchRequest request{"POST",
                             url,
                             {{"Authorization", "Bearer " + token},
                              {"Content-Type", "multipart/form-data; boundary=" + boundary}},
                             multipart_body(boundary, audio, model, headers)};
  std::optional<HostedResponse> response;
  try {
    response.emplace(std::move(request), Redirects::Follow, silence_limit);
  } catch (const SendFailed& e) {
    throw HostedError(std::string("Transcription request failed to send: ") + e.what());
  }
  if (!response->success()) {
    throw HostedError("Transcription request returned " + status_line(response->status(), response->reason()) +
                      " with body: " + response->read_failure_text("Unable to read transcription error response"));
  }
  std::string body;
  try {
    body = response->read_text();
  } catch (const ReadFailed& e) {
    throw HostedError(std::string("Failed to read transcription response: ") + e.what());
  }
  // A 2xx reply that is empty or only whitespace still fails.
  if (trim(body).empty()) throw HostedError("Transcription response was empty");
  return transcript_from_body(body);
}

Json transcribe_audio(const HostedContext& ctx, const std::string& audio_base64) {
  const auto [provider, model, config] = fetch_chosen_model_config(ctx);
  // Checked before decoding, so a missing audio config fails without any work on the audio.
  if (!config.user_audio) throw HostedError(kTranscriptionNotConfiguredText);
  const UserAudioConfig& audio_config = *config.user_audio;
  // Decoded before any request. A bad input throws its decode error straight to the caller, with
  // no attempt made and no error report.
  const std::vector<std::uint8_t> audio = decode_audio_base64(audio_base64);

  auto answer = [](const std::string& transcript) {
    Json r = Json::object();
    r["success"] = true;
    r["transcription"] = transcript;
    r["error"] = nullptr;
    return r;
  };
  // The preset text is what the report shows when the fallback is never tried.
  std::string primary_error, fallback_error = "fallback not configured";
  try {
    return answer(perform_user_audio_transcription(audio_config.url, audio_config.user_token, audio_config.model, audio,
                                                   audio_config.headers, ctx.reply_silence_limit));
  } catch (const HostedError& e) {
    primary_error = e.what();
  }
  // Both url and token are needed. The fallback model defaults to the primary model, and the same
  // form fields are sent.
  if (audio_config.fallback_url && audio_config.fallback_user_token) {
    try {
      return answer(perform_user_audio_transcription(*audio_config.fallback_url, *audio_config.fallback_user_token,
                                                     audio_config.fallback_model.value_or(audio_config.model), audio,
                                                     audio_config.headers, ctx.reply_silence_limit));
    } catch (const HostedError& e) {
      fallback_error = e.what();
    }
  }
  log::warn("Audio transcription failed for all configured endpoints primary_error=" + primary_error +
            " fallback_error=" + fallback_error);
  // For example: "Primary: <error> | Fallback: fallback not configured".
  start_error_report(ctx, "Primary: " + primary_error + " | Fallback: " + fallback_error, "/api/transcribe", provider,
                     model);
  // The caller gets only the fixed text; the details go to the log and the background report.
  throw HostedError(kTranscriptionFailedText);
}

}  // namespace zorvek::api
