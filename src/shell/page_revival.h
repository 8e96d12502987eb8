#pragma once
// When a view whose web process ended loads its page again. WebKit leaves such a view with the
// last picture of its page and nothing behind it: no key or click reaches anything until the page
// is loaded again. A page that takes its process down each time it loads (content that exhausts
// memory, say) would have it started again without end, so ends that follow each other quickly
// wait longer and longer; a page that lived a while since starts afresh.
#include <chrono>
#include <optional>

namespace zorvek {

class PageRevival {
 public:
  using Clock = std::chrono::steady_clock;

  // The first wait after ends in quick succession, doubled at each further one up to the longest.
  static constexpr std::chrono::milliseconds kFirstWait{1000};
  static constexpr std::chrono::milliseconds kLongestWait{60000};
  // A page whose process lived this long since the page was loaded again starts afresh.
  static constexpr std::chrono::milliseconds kLivedLong{60000};

  // The page's web process ended at `now`: how long to wait before loading the page again.
  Clock::duration ended(Clock::time_point now);

 private:
  std::optional<Clock::time_point> reloaded_at_;  // when the page was last to load again
  Clock::duration wait_{};
};

}  // namespace zorvek
