#include "shell/key_backlog.h"

namespace zorvek {

bool KeyBacklog::caught_up(std::uint64_t page_count, Clock::time_point now) {
  const bool stalled = last_count_ == page_count && now - last_progress_ >= kStalled;
  if (page_count < handed_ && !stalled) {
    if (last_count_ != page_count) {
      last_count_ = page_count;
      last_progress_ = now;
    }
    return false;
  }
  // From here on the two counts are kept in the page's terms.
  handed_ = confirmed_ = page_count;
  last_count_.reset();
  return true;
}

void KeyBacklog::page_replaced() {
  handed_ = confirmed_ = 0;
  last_count_.reset();
}

}  // namespace zorvek
