// vantrel-window-crowd: fills an X display with ordinary windows for
// bench/vantrel_load.sh. Usage: vantrel-window-crowd WINDOWS CHILDREN
// [managed]. Maps WINDOWS top-level windows with CHILDREN subwindows each,
// prints "ready" once every one is shown (with "managed": inside a window
// manager's frame), and then waits until it is ended.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int IgnoreError(Display*, XErrorEvent*) { return 0; }

bool Shown(Display* display, Window window, bool managed) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return false;
  if (!managed) return true;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return false;
  if (children) XFree(children);
  return parent != root;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s WINDOWS CHILDREN [managed]\n", argv[0]);
    return 2;
  }
  const int windows = std::atoi(argv[1]);
  const int childrenEach = std::atoi(argv[2]);
  const bool managed = argc > 3 && std::string(argv[3]) == "managed";
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  XSetErrorHandler(IgnoreError);
  const Window root = DefaultRootWindow(display);
  const unsigned long white = WhitePixel(display, DefaultScreen(display));
  std::vector<Window> tops;
  for (int i = 0; i < windows; ++i) {
    const int x = (i % 20) * 40, y = (i / 20) * 30;
    const Window top = XCreateSimpleWindow(display, root, x, y, 300, 200, 0, 0, white);
    const std::string title = "Crowd " + std::to_string(i);
    XStoreName(display, top, title.c_str());
    for (int c = 0; c < childrenEach; ++c) {
      const Window child = XCreateSimpleWindow(display, top, (c % 5) * 60, (c / 5) * 40, 50, 30, 1, 0, white);
      XMapWindow(display, child);
    }
    tops.push_back(top);
  }
  // A window manager that is still starting drops map requests, and maps
  // one made before it ran without a frame: such windows are mapped anew.
  for (int round = 0; round < 600; ++round) {
    int missing = 0;
    for (Window top : tops) {
      if (Shown(display, top, managed)) continue;
      ++missing;
      XWindowAttributes attributes;
      if (XGetWindowAttributes(display, top, &attributes) && attributes.map_state == IsViewable)
        XUnmapWindow(display, top);
      XMapWindow(display, top);
    }
    XSync(display, False);
    if (missing == 0) {
      std::puts("ready");
      std::fflush(stdout);
      for (;;) pause();
    }
    usleep(100000);
  }
  std::fprintf(stderr, "the windows were never all shown\n");
  return 1;
}
