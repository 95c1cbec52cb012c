#pragma once
// The lock keys as the keyboard's indicators show them, for the status
// bar's Caps Lock, Num Lock and Scroll Lock panes.
#include <optional>

namespace trevik {

struct KeyboardLocks {
  bool caps = false;
  bool num = false;
  bool scroll = false;
};

// Nullopt when no window system tells them (no X display).
std::optional<KeyboardLocks> ReadKeyboardLocks();

}  // namespace trevik
