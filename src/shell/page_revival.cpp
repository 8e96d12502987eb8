/*
 * Picks the wait before a reload: none when the previous reload lay 60 s or more back, else 1 s,
 * doubling with each quick end up to 60 s.
 */
#include "shell/page_revival.h"

#include <algorithm>

namespace zorvek {

PageRevival::Clock::duration PageRevival::ended(Clock::time_point now) {
  if (!reloaded_at_ || now - *reloaded_at_ >= kLivedLong)
    wait_ = Clock::duration::zero();
  else
    wait_ = std::min<Clock::duration>(wait_ == Clock::duration::zero() ? Clock::duration(kFirstWait) : wait_ * 2,
                                      kLongestWait);
  // Timed from when the reload happens, so the wait itself never counts toward kLivedLong.
  reloaded_at_ = now + wait_;
  return wait_;
}

}  // namespace zorvek
