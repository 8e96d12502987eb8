#include "shell/key_backlog.h"

namespace zorvek {

bool KeyBacklog::gave_up(std::uint64_t page_count, Clock::time_point asked, Clock::time_point now) {
  if (last_count_ != page_count) {
    last_count_ = page_count;
    last_move_ = stall_from_ = now;
    return false;
  }
  // A busy page restarts the stall time, but not the limit.
  if (now - asked >= kBusyAnswer) stall_from_ = now;
  return now - stall_from_ >= kStalled || now - last_move_ >= kHoldLimit;
}

bool KeyBacklog::caught_up(std::uint64_t page_count, Clock::time_point asked, Clock::time_point now) {
  if (page_count < handed_ && !gave_up(page_count, asked, now)) return false;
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
