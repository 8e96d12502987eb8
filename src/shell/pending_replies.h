#pragma once
// The replies the pages wait for, held by the main thread alone. A command may finish on any
// thread, and the callback it answers with is copied freely (into queues, tasks, other
// callbacks): which thread drops its last copy is anyone's guess. So that callback carries only
// a number. The waiting reply, with the WebKit object it holds, stays here and is answered and
// released on the main thread.
#include "lib/dispatcher.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

namespace zorvek {

class PendingReplies {
 public:
  // A page's wait for one answer.
  class Waiting {
   public:
    virtual ~Waiting() = default;
    virtual void answer(Reply reply) = 0;
  };
  // Runs a function on the main thread: at once when called there, else queued for it.
  using MainRunner = std::function<void(std::function<void()>)>;

  explicit PendingReplies(MainRunner on_main);
  ~PendingReplies();
  PendingReplies(const PendingReplies&) = delete;
  PendingReplies& operator=(const PendingReplies&) = delete;

  // On the main thread. Keeps `waiting` until the callback given back is called, then answers
  // and releases it on the main thread. The callback may be copied to and called from any
  // thread; a call after the first is ignored. When its last copy goes uncalled, `waiting` is
  // released there unanswered; what was handed to the main thread after this table was gone is
  // dropped.
  Respond add(std::unique_ptr<Waiting> waiting);
  std::size_t size() const;  // on the main thread

 private:
  using Table = std::unordered_map<std::uint64_t, std::unique_ptr<Waiting>>;
  struct Ticket;
  // On the main thread: the entry leaves the table, is answered when there is an answer, and is
  // released.
  static void finish(const std::weak_ptr<Table>& table, std::uint64_t id, std::optional<Reply> reply);
  MainRunner on_main_;
  std::uint64_t next_id_ = 0;
  std::shared_ptr<Table> table_;
};

}  // namespace zorvek
