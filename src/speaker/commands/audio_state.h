#pragma once
// The shared state of the system-audio capture: the running capture task, the stored
// voice-activity settings and the capturing flag, each behind its own lock and never two held
// at once.
#include "speaker/commands/vad_config.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace zorvek::speaker {

class AudioState {
 public:
  AudioState() = default;
  ~AudioState();  // stops a capture that is still running
  AudioState(const AudioState&) = delete;
  AudioState& operator=(const AudioState&) = delete;

  VadConfig vad_settings() const;
  void set_vad_settings(const VadConfig& settings);
  bool is_capturing() const;
  void set_capturing(bool capturing);

  bool has_task() const;
  // Starts a task with `spawn(id)` and stores it, both under the slot's lock, unless a task is
  // already stored (then false and nothing is spawned). The id lets the task find its own slot.
  bool start_task(const std::function<std::jthread(std::uint64_t id)>& spawn);
  // Empties the slot and stops its task, waiting for it to release the capture.
  void stop_task();
  // Called by a task at its own end: empties the slot only if it still holds this task, so a
  // newer capture started after a stop is never orphaned. True when the slot was this task's.
  bool finish_task(std::uint64_t id);

 private:
  struct Task {
    std::uint64_t id;
    std::jthread thread;
  };
  mutable std::mutex task_mutex_;
  std::unique_ptr<Task> task_;
  std::uint64_t next_id_ = 1;

  mutable std::mutex vad_mutex_;
  VadConfig vad_;

  mutable std::mutex capturing_mutex_;
  bool capturing_ = false;
};

}  // namespace zorvek::speaker
