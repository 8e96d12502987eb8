#pragma once
// How a window of the program is made: everything the shell needs to create one.
#include <optional>
#include <string>

namespace zorvek {

struct WindowOptions {
  std::string label;
  std::string path = "/";  // page path on our scheme
  std::string title;
  int width = 800, height = 600;  // logical
  std::optional<int> min_width, min_height;
  bool resizable = true;
  bool decorations = true;
  bool transparent = false;
  // A see-through window whose page gives its outline (its surfaces): until the page has, and
  // where nothing blends the window with the desktop, only its centre pixel shows, since its
  // transparent pixels would show black until then.
  bool outlined = false;
  bool visible = true;
  bool focus = true;  // take focus when first shown
  bool always_on_top = false;
  bool all_workspaces = false;
  bool skip_taskbar = false;
};

}  // namespace zorvek
