#pragma once
// Hosted transcription: the audio (base64, a data-URL prefix allowed) is uploaded as a
// multipart form to the configured speech-to-text endpoint, then to its fallback when that
// fails. When both fail the caller gets one fixed sentence and the service an error report.
#include "api/hosted_context.h"
#include "api/records.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace zorvek::api {

inline constexpr const char* kTranscriptionFailedText = "Transcription failed. Please try again.";
inline constexpr const char* kTranscriptionNotConfiguredText =
    "Audio transcription is not configured for this workspace. Please contact support.";

// Strict standard base64 after trimming and dropping everything up to the first ","; throws
// HostedError "Failed to decode audio data: …".
std::vector<std::uint8_t> decode_audio_base64(std::string_view text);

// One upload; the transcript, or throws HostedError with the attempt's failure text. A reply
// silent for `silence_limit` fails.
std::string perform_user_audio_transcription(const std::string& url, const std::string& token, const std::string& model,
                                             const std::vector<std::uint8_t>& audio,
                                             const std::vector<UserAudioHeader>& headers,
                                             std::chrono::seconds silence_limit);

// The transcript as the reply's body gives it ("text", "transcription", "result", else the
// compact JSON, or the body itself when it is not JSON).
std::string transcript_from_body(const std::string& body);

// The command's result {success, transcription, error}; throws HostedError.
Json transcribe_audio(const HostedContext& ctx, const std::string& audio_base64);

}  // namespace zorvek::api
