#pragma once
// The playback and capture devices the sound server knows, as the pages see them.
#include "lib/json_read.h"

#include <string>
#include <vector>

namespace zorvek::speaker {

struct AudioDevice {
  std::string id;    // the server's device name; what start_system_audio_capture takes as deviceId
  std::string name;  // the human description, "Unknown Device" when there is none
  bool is_default = false;
};

json_read::Json to_json(const AudioDevice& d);

// Inputs exclude the monitor sources of outputs. Fails as a whole with "{what} failed
// (PulseAudio status N)"; never a partial list.
json_read::Result<std::vector<AudioDevice>> list_devices(bool is_input);

}  // namespace zorvek::speaker
