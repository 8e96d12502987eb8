#pragma once
// resize_overlay, drag_overlay and move_window: the bar's size and position.
#include "shell/shell.h"

namespace zorvek {

// The layout names the bar knows; the refusal's text, or nothing.
std::optional<std::string> check_overlay_layout(const Json& value);

inline const CommandDecl kMoveWindow{"move_window",
                                     Mode::Sync,
                                     {{"direction", ParamType::Text}, {"step", ParamType::I32}}};
inline const CommandDecl kDragOverlay{"drag_overlay",
                                      Mode::Sync,
                                      {{"grabX", ParamType::F64}, {"grabY", ParamType::F64}}};
inline const CommandDecl kResizeOverlay{"resize_overlay",
                                        Mode::Sync,
                                        {{"layout", ParamType::Custom, false, &check_overlay_layout}}};

void bind_overlay_commands(Dispatcher& dispatcher, Shell& shell);

}  // namespace zorvek
