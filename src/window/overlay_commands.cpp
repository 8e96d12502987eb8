/*
 * Carries out the overlay commands: resizing the calling window to a named layout, dragging it so
 * a grab point stays under the pointer, and stepping the main window in a direction. Each handler
 * reads geometry from the shell and computes the new size or position with the overlay_geometry
 * functions. It then writes the result back, and any missing value or shell error becomes a
 * failure reply. check_overlay_layout is the validator named in the layout parameter's
 * declaration.
 */
#include "window/overlay_commands.h"

#include "lib/log.h"
#include "window/overlay_geometry.h"

#include <cmath>
#include <string>

namespace zorvek {

namespace {

Reply resize_overlay(Shell& shell, const std::string& label, const std::string& layout) {
  const auto size = overlay_layout_size(layout);
  if (!size) return Reply::failure("unknown overlay layout: " + layout);
  const auto scale = shell.scale_factor(label);
  const auto inner = shell.inner_size(label);
  if (!scale || !inner) return Reply::failure("window not found: " + label);
  const PhysicalSize target = to_physical(*size, *scale);
  // When the window is already at the target physical size, nothing is moved, so repeating a
  // request leaves the position alone.
  if (inner->x == target.width && inner->y == target.height) return Reply::success();

  const auto pos = shell.outer_position(label);
  const auto outer = shell.outer_size(label);
  if (!pos || !outer) return Reply::failure("window not found: " + label);
  // The new position keeps the old horizontal centre: for example, an outer width of 600 shrinking
  // to a target of 168 moves x right by (600 - 168) / 2 = 216.
  const Point p = resize_position(*pos, outer->x, target, shell.work_area(label));
  // Where a layout change starts from decides where the bar ends up.
  if (log::enabled(log::Level::Debug))
    log::debug("resize_overlay " + label + ": " + layout + " from " + std::to_string(pos->x) + "," +
               std::to_string(pos->y) + " to " + std::to_string(p.x) + "," + std::to_string(p.y));

  // set_size is given the layout's size rounded to whole units, for example 600 by 182 for
  // composer, and the position is set only after that succeeds.
  if (auto e = shell.set_size(label, static_cast<int>(std::lround(size->width)),
                              static_cast<int>(std::lround(size->height))))
    return Reply::failure("Failed to resize window: " + *e);
  if (auto e = shell.set_position(label, p)) return Reply::failure("Failed to position the overlay: " + *e);
  return Reply::success();
}

Reply drag_overlay(Shell& shell, const std::string& label, double grab_x, double grab_y) {
  const auto cursor = shell.cursor_position();
  if (!cursor) return Reply::failure("cannot read the cursor position");
  // The window's own scale is still read first, so a missing window fails even when a primary
  // monitor scale exists.
  auto scale = shell.scale_factor(label);
  if (!scale) return Reply::failure("window not found: " + label);
  // The primary monitor's scale, when there is one, as the pointer's coordinates are taken in it.
  if (auto primary = shell.primary_monitor_scale()) scale = primary;
  // With the cursor at physical (1500, 900), scale 1.5 and grab (20, 10), the window goes to
  // logical (1000 - 20, 600 - 10) = (980, 590).
  const Point p = drag_position(cursor->first, cursor->second, *scale, grab_x, grab_y);
  if (auto e = shell.set_logical_position(label, p)) return Reply::failure(*e);
  return Reply::success();
}

Reply move_window(Shell& shell, const std::string& direction, std::int32_t step) {
  // Always acts on the window labelled main, never the caller's window.
  if (!shell.has_window("main")) return Reply::failure("Main window not found");
  const auto pos = shell.outer_position("main");
  if (!pos) return Reply::failure("Failed to get window position: window not found: main");
  // moved returns nothing for any direction other than up, down, left or right, and it clamps the
  // stepped position to 16-bit coordinates.
  const auto next = moved(*pos, direction, step);
  if (!next) return Reply::failure("Invalid direction: " + direction);
  if (log::enabled(log::Level::Debug))
    log::debug("move_window " + direction + " " + std::to_string(step) + " from " + std::to_string(pos->x) + "," +
               std::to_string(pos->y));
  if (auto e = shell.set_position("main", *next)) return Reply::failure("Failed to set window position: " + *e);
  return Reply::success();
}

}  // namespace

// Accepts only a JSON string equal to one of the four layout names. A non-string gets the generic
// type error, and an unknown string gets a message listing the accepted variants.
std::optional<std::string> check_overlay_layout(const Json& value) {
  auto s = json_read::string(value);
  if (!s.ok()) return json_read::invalid_type(value, "enum OverlayLayout");
  for (const char* name : {"toolbar", "composer", "reply", "details"})
    if (s.value() == name) return std::nullopt;
  return "unknown variant `" + s.value() + "`, expected one of `toolbar`, `composer`, `reply`, `details`";
}

void bind_overlay_commands(Dispatcher& dispatcher, Shell& shell) {
  dispatcher.bind(kResizeOverlay, [&shell](const CommandArgs& a, const Caller& c) {
    return resize_overlay(shell, c.window_label, a.text("layout"));
  });
  dispatcher.bind(kDragOverlay, [&shell](const CommandArgs& a, const Caller& c) {
    return drag_overlay(shell, c.window_label, a.f64("grabX"), a.f64("grabY"));
  });
  dispatcher.bind(kMoveWindow, [&shell](const CommandArgs& a, const Caller&) {
    return move_window(shell, a.text("direction"), a.i32("step"));
  });
}

}  // namespace zorvek
