#pragma once
// Windows made under an id of their client's own choosing, as the server
// hands the id of a destroyed window to a new program's window.
#include <X11/Xlib.h>

#include <functional>

namespace trevik::test {

// Runs `make`, whose first new resource on `display` gets `id` (one of the
// client's own ids that is free again).
void MakeUnderId(Display* display, XID id, const std::function<void()>& make);

}  // namespace trevik::test
