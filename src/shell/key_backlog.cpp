#include "shell/key_backlog.h"

namespace zorvek {

void KeyBacklog::handed_on(Clock::time_point now, bool modifier) {
  if (!pending()) waiting_since_ = stall_from_ = now;
  ++handed_;
  if (!modifier) typed_ = handed_;
}

void KeyBacklog::taken(Clock::time_point now) {
  if (late_ > 0) {
    --late_;
  } else if (taken_ < handed_) {
    ++taken_;
  } else {
    return;  // a key this view did not hand on (the old page's, or a test driver's)
  }
  waiting_since_ = stall_from_ = now;
}

bool KeyBacklog::stalled(Clock::time_point asked, Clock::time_point now) {
  // A busy page restarts the stall time, but not the silence.
  if (now - asked >= kBusyAnswer) stall_from_ = now;
  return pending() && now - stall_from_ >= kStalled;
}

bool KeyBacklog::silent(Clock::time_point now) const { return pending() && now - waiting_since_ >= kSilenceLimit; }

void KeyBacklog::let_go(Release why) {
  late_ = why == Release::Silent ? late_ + (handed_ - taken_) : 0;
  taken_ = handed_;
}

void KeyBacklog::page_replaced() {
  taken_ = handed_;
  late_ = 0;
}

}  // namespace zorvek
