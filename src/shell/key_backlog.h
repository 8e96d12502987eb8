#pragma once
// Whether a page has taken every key its view handed on. WebKit keeps a view's keys in a queue of
// its own and sends the next to the page only once the page has handled the last, while a click
// goes to the page at once: on a busy page a click made after some keys overtakes the ones still
// queued (a dialog saved before its text is complete, the focus moved while the rest of a name
// still comes, which then lands in the next field). The shell holds such a click until the
// page's own count of the key events it received says it has them all.
#include <chrono>
#include <cstdint>
#include <optional>

namespace zorvek {

class KeyBacklog {
 public:
  using Clock = std::chrono::steady_clock;

  // A page that answers at once but whose count has not moved for this long keeps no count of
  // some keys: what waits behind them goes on.
  static constexpr std::chrono::milliseconds kStalled{1000};
  // An answer slower than this came from a busy page (a long task, a paint on a loaded machine),
  // which could take no key meanwhile: that time is no sign of keys it will never count.
  static constexpr std::chrono::milliseconds kBusyAnswer{250};
  // However the page answers, nothing waits longer than this behind a count that does not move.
  static constexpr std::chrono::milliseconds kHoldLimit{5000};

  // A key press or release handed to the view.
  void handed_on() { ++handed_; }

  // Keys handed on that the page has not been seen to receive.
  bool pending() const { return handed_ > confirmed_; }

  // The page's count of key events received, asked for at `asked` and answered at `now`: true
  // once what waits behind the keys may go on. A count ahead of ours (keys the page got some
  // other way, as from a test driver) is taken as it is.
  bool caught_up(std::uint64_t page_count, Clock::time_point asked, Clock::time_point now);

  // The view shows a new page, whose count starts again from nought.
  void page_replaced();

 private:
  bool gave_up(std::uint64_t page_count, Clock::time_point asked, Clock::time_point now);

  std::uint64_t handed_ = 0;     // in the current page's count
  std::uint64_t confirmed_ = 0;  // the page's count when it last caught up
  std::optional<std::uint64_t> last_count_;
  Clock::time_point last_move_{};   // when the count last moved (or was first read)
  Clock::time_point stall_from_{};  // since then, or since the page last answered slowly
};

}  // namespace zorvek
