// Xlib picks a client's resource ids through the display's allocator; for
// one call it is made to pick the id given. The display's private layout
// is needed for that, so it stays in this file.
#include "tests/dismisser/x_window_id.h"

#include <X11/Xlibint.h>

namespace trevik::test {
namespace {

XID g_givenId = 0;

XID GivenId(Display*) { return g_givenId; }

}  // namespace

void MakeUnderId(Display* display, XID id, const std::function<void()>& make) {
  g_givenId = id;
  const auto allocate = display->resource_alloc;
  display->resource_alloc = GivenId;
  make();
  display->resource_alloc = allocate;
}

}  // namespace trevik::test
