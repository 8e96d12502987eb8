#pragma once
// The lowest layer of system-audio capture, over PulseAudio: record what an output device plays
// (the monitor source of a sink) as mono float32 at the sink's own rate, and list devices. Only
// plain values and function pointers cross this boundary; every blocking call has a time limit.
#include <cstddef>
#include <cstdint>

namespace zorvek::speaker {

struct AudioTapHandle;

// Called on the sound server's thread with each buffer of samples; must not block.
using SampleCallback = void (*)(void* user_data, const float* samples, std::size_t count);
// Called on the sound server's thread once when the recording stops by itself (the device went
// away, the server died).
using EndedCallback = void (*)(void* user_data);
// Called once per device during zorvek_audio_devices; the texts live only for the call.
using DeviceCallback = void (*)(void* user_data, const char* id, const char* name, bool is_default);

// Status 0 is success. Other values are a PulseAudio error code (PA_ERR_*, e.g. 6 connection
// refused, 8 timeout) or one of these:
inline constexpr std::int32_t kTapNoDevice = 0x21646576;   // '!dev': no output device to record
inline constexpr std::int32_t kTapBadFormat = 0x21646174;  // '!dat': not mono float32 samples
inline constexpr std::int32_t kTapNoMemory = 0x77686174;   // 'what': an allocation failed

// How long one blocking exchange with the server may take.
inline constexpr int kTapTimeoutMs = 3000;

// Resolves the output device: `device_id` (a sink name) when it names an existing sink, else the
// default sink. On success writes the new handle and the sink's rate (Hz); nothing is recorded yet.
std::int32_t zorvek_audio_open(const char* device_id, AudioTapHandle** handle, double* sample_rate);
// Starts recording; `callback` receives samples until close. At most once per handle.
std::int32_t zorvek_audio_start(AudioTapHandle* handle, SampleCallback callback, EndedCallback ended, void* user_data);
// Stops and frees everything; after it returns no callback runs any more.
void zorvek_audio_close(AudioTapHandle* handle);
// Lists the sinks (is_input false) or the sources that are not monitors (is_input true); the
// server's default of that direction has is_default true.
std::int32_t zorvek_audio_devices(bool is_input, DeviceCallback callback, void* user_data);

// Connects once without letting the client library start a server; 0 once a server answers.
std::int32_t zorvek_audio_reach_server();
// Connects once letting the client library start the user's sound server if none runs (the
// library refuses for root and where autospawn is turned off); 0 once a server answers.
std::int32_t zorvek_audio_start_server();

}  // namespace zorvek::speaker
