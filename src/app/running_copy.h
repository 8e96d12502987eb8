#pragma once
// This start's place among the user's running copies: it either runs the program, or hands over
// to the copy already running on the same folders (whose dashboard is shown) and ends.
#include "app/single_instance.h"

#include <memory>
#include <optional>

namespace zorvek {

class Shell;

struct StartDecision {
  // Held for as long as the program runs.
  std::unique_ptr<instance::Primary> primary;
  // Set when this start ends at once: 0 when the running copy showed its dashboard.
  std::optional<int> exit_status;
};

// Decided before the database, the web storage or the display are touched.
StartDecision claim_running_copy();

// From now on, each later start shows and focuses this copy's dashboard. Called once the
// windows exist.
void answer_later_starts(instance::Primary& primary, Shell& shell);

}  // namespace zorvek
