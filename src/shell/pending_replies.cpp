#include "shell/pending_replies.h"

#include <atomic>

namespace zorvek {

// Shared by every copy of one callback. It holds only plain data: whichever thread drops the
// last copy, nothing but a message to the main thread happens there.
struct PendingReplies::Ticket {
  MainRunner on_main;
  std::weak_ptr<Table> table;
  std::uint64_t id;
  std::atomic<bool> answered{false};

  ~Ticket() {
    if (answered.load()) return;
    on_main([table = std::move(table), id = id] { finish(table, id, std::nullopt); });
  }
};

void PendingReplies::finish(const std::weak_ptr<Table>& table, std::uint64_t id, std::optional<Reply> reply) {
  const auto entries = table.lock();
  if (!entries) return;
  auto it = entries->find(id);
  if (it == entries->end()) return;
  std::unique_ptr<Waiting> waiting = std::move(it->second);
  entries->erase(it);
  if (reply) waiting->answer(std::move(*reply));
}

PendingReplies::PendingReplies(MainRunner on_main) : on_main_(std::move(on_main)), table_(std::make_shared<Table>()) {}

PendingReplies::~PendingReplies() = default;

Respond PendingReplies::add(std::unique_ptr<Waiting> waiting) {
  const std::uint64_t id = ++next_id_;
  table_->emplace(id, std::move(waiting));
  auto ticket = std::make_shared<Ticket>();
  ticket->on_main = on_main_;
  ticket->table = table_;
  ticket->id = id;
  return [ticket](Reply reply) {
    if (ticket->answered.exchange(true)) return;
    ticket->on_main([table = ticket->table, id = ticket->id, reply = std::move(reply)]() mutable {
      finish(table, id, std::move(reply));
    });
  };
}

std::size_t PendingReplies::size() const { return table_->size(); }

}  // namespace zorvek
