#pragma once
// Whether a page has taken every key its view handed on. WebKit keeps a view's keys in a queue of
// its own and sends the next to the page only once the page has handled the last, while a click
// goes to the page at once: on a busy page a click made after some keys overtakes the ones still
// queued (a dialog saved before its text is complete, the focus moved while the rest of a name
// still comes, which then lands in the next field). The shell holds such a click until the page
// has reported taking every key handed on before it. The count is kept here alone, from the
// page's report of each key as it takes it, so it never restarts behind the page.
#include <chrono>
#include <cstdint>
#include <optional>

namespace zorvek {

class KeyBacklog {
 public:
  using Clock = std::chrono::steady_clock;

  // A page that answers at once yet has taken no key for this long will not take the ones left:
  // WebKit handed them somewhere else, or dropped them.
  static constexpr std::chrono::milliseconds kStalled{1000};
  // An answer slower than this came from a busy page (a long task, a paint on a loaded machine),
  // which could take no key meanwhile: that time is no sign of keys it will never take.
  static constexpr std::chrono::milliseconds kBusyAnswer{250};
  // A page that has taken no key for this long, however it answers, holds nothing longer: a busy
  // page on a loaded machine takes none for seconds at a time, and still takes them all later.
  static constexpr std::chrono::milliseconds kSilenceLimit{60000};

  // Why what waits went ahead of keys the page had not taken.
  enum class Release {
    Stalled,  // the page answers at once yet takes no key (kStalled)
    Silent,   // the page took no key for kSilenceLimit
  };

  // A key press or release handed to the view; `modifier` for a modifier key (Shift, Control...).
  void handed_on(Clock::time_point now, bool modifier = false);
  // The page reports taking a key.
  void taken(Clock::time_point now);
  // Keys handed on that the page has not taken, nor were let go.
  bool pending() const { return taken_ < handed_; }
  std::uint64_t waiting() const { return handed_ - taken_; }
  // What waits for the keys handed on so far, and not for keys handed on after it, keeps this
  // and goes ahead once `took` it: those keys taken, let go, or gone with their page. Modifier
  // keys handed on last are left out: they are those of the shortcut that waits, and type nothing.
  using Mark = std::uint64_t;
  Mark mark() const { return typed_; }
  bool took(Mark m) const { return taken_ >= m; }

  // The page answered a question asked at `asked` at `now`: true when what waits may go ahead of
  // the keys it has not taken, as it has stalled.
  bool stalled(Clock::time_point asked, Clock::time_point now);
  // True when the page has taken no key for the silence limit.
  bool silent(Clock::time_point now) const;
  // What waits goes ahead of the keys not taken. Those a silent page may still take late are
  // matched to these keys when they come, not to later ones; a page that answers at once and
  // took none has lost them (and any it was late with).
  void let_go(Release why);

  // The view shows a new page (or none), which takes nothing of the old one's keys.
  void page_replaced();

 private:
  // Both only grow, so a mark stays valid across a new page.
  std::uint64_t handed_ = 0;
  std::uint64_t taken_ = 0;            // of those handed on, or let go, or gone with their page
  std::uint64_t typed_ = 0;            // of those handed on, up to the last that was not a modifier
  std::uint64_t late_ = 0;             // let go, and the page may still take them
  Clock::time_point waiting_since_{};  // the last key taken, or the first handed on since all were
  Clock::time_point stall_from_{};     // that, or the last slow answer since
};

}  // namespace zorvek
