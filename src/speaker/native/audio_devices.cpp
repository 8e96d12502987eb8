/*
 * Lists the sound server's devices through the tap layer's C callback and turns each into JSON for
 * the pages.
 */
#include "speaker/native/audio_devices.h"

#include "speaker/native/speaker_stream.h"
#include "speaker/tap/audio_tap.h"

namespace zorvek::speaker {

namespace {

// The context is the devices vector passed by list_devices; each report is appended as given.
void add_device(void* list, const char* id, const char* name, bool is_default) {
  static_cast<std::vector<AudioDevice>*>(list)->push_back({id, name, is_default});
}

}  // namespace

json_read::Json to_json(const AudioDevice& d) {
  json_read::Json j = json_read::Json::object();
  j["id"] = d.id;
  j["name"] = d.name;
  j["is_default"] = d.is_default;
  return j;
}

json_read::Result<std::vector<AudioDevice>> list_devices(bool is_input) {
  std::vector<AudioDevice> devices;
  // On a nonzero status, the devices gathered so far are dropped and only the error is returned.
  if (std::int32_t status = zorvek_audio_devices(is_input, &add_device, &devices); status != 0)
    return json_read::Result<std::vector<AudioDevice>>::fail(tap_error_text("Listing audio devices", status));
  return devices;
}

}  // namespace zorvek::speaker
