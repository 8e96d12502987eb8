#include "speaker/commands/audio_state.h"

namespace zorvek::speaker {

AudioState::~AudioState() { stop_task(); }

VadConfig AudioState::vad_settings() const {
  std::lock_guard lock(vad_mutex_);
  return vad_;
}

void AudioState::set_vad_settings(const VadConfig& settings) {
  std::lock_guard lock(vad_mutex_);
  vad_ = settings;
}

bool AudioState::is_capturing() const {
  std::lock_guard lock(capturing_mutex_);
  return capturing_;
}

void AudioState::set_capturing(bool capturing) {
  std::lock_guard lock(capturing_mutex_);
  capturing_ = capturing;
}

bool AudioState::has_task() const {
  std::lock_guard lock(task_mutex_);
  return task_ != nullptr;
}

bool AudioState::start_task(const std::function<std::jthread(std::uint64_t id)>& spawn) {
  std::lock_guard lock(task_mutex_);
  if (task_ != nullptr) return false;
  const std::uint64_t id = next_id_++;
  // The task's own end takes this lock too, so it always finds itself stored.
  task_ = std::make_unique<Task>(Task{id, spawn(id)});
  return true;
}

void AudioState::stop_task() {
  std::unique_ptr<Task> task;
  {
    std::lock_guard lock(task_mutex_);
    task = std::move(task_);
  }
  if (task == nullptr) return;
  task->thread.request_stop();
  // Outside the lock: the task itself takes it once more at its end.
  task->thread.join();
}

bool AudioState::finish_task(std::uint64_t id) {
  std::unique_ptr<Task> task;
  {
    std::lock_guard lock(task_mutex_);
    if (task_ == nullptr || task_->id != id) return false;
    task = std::move(task_);
  }
  // This runs on the task's own thread, which cannot join itself.
  task->thread.detach();
  return true;
}

}  // namespace zorvek::speaker
