// The window system layer on X11: top-level client windows found through
// the root's children (a window manager's frame is looked through to the
// client inside it, the one carrying WM_STATE), judged by their EWMH
// properties, and a press of the default button as Return through XTest.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <optional>

#include "dismisser/core/window_system.h"

namespace trevik {
namespace {

// Windows vanish between listing and looking; such errors are expected and
// must not end the program as Xlib's default handler would.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

class X11WindowSystem : public WindowSystem {
 public:
  explicit X11WindowSystem(Display* display) : display_(display) {
    XSetErrorHandler(IgnoreXError);
    wmState_ = Intern("WM_STATE");
    netWmName_ = Intern("_NET_WM_NAME");
    utf8String_ = Intern("UTF8_STRING");
    netWmWindowType_ = Intern("_NET_WM_WINDOW_TYPE");
    netWmWindowTypeDialog_ = Intern("_NET_WM_WINDOW_TYPE_DIALOG");
    netWmState_ = Intern("_NET_WM_STATE");
    netWmStateModal_ = Intern("_NET_WM_STATE_MODAL");
  }
  ~X11WindowSystem() override { XCloseDisplay(display_); }

  std::vector<TopLevelWindow> TopLevelWindows() override {
    std::vector<TopLevelWindow> result;
    for (Window top : Children(DefaultRootWindow(display_))) {
      const Window client = ClientOf(top);
      TopLevelWindow window;
      window.id = client;
      window.viewable = Mapped(top) && Mapped(client);
      if (!window.viewable) continue;
      window.title = Title(client);
      window.dialog = HasAtom(client, netWmWindowType_, netWmWindowTypeDialog_) || IsTransient(client);
      window.modal = HasAtom(client, netWmState_, netWmStateModal_);
      result.push_back(std::move(window));
    }
    return result;
  }

  void PressDefaultButton(uint64_t id) override {
    const Window window = static_cast<Window>(id);
    XRaiseWindow(display_, window);
    XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
    const KeyCode key = XKeysymToKeycode(display_, XK_Return);
    XTestFakeKeyEvent(display_, key, True, CurrentTime);
    XTestFakeKeyEvent(display_, key, False, CurrentTime);
    XFlush(display_);
  }

 private:
  Atom Intern(const char* name) { return XInternAtom(display_, name, False); }

  std::vector<Window> Children(Window parent) {
    Window root = 0, parentOut = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<Window> result;
    if (XQueryTree(display_, parent, &root, &parentOut, &children, &count) && children)
      result.assign(children, children + count);
    if (children) XFree(children);
    return result;
  }

  // The raw bytes of a property, with its type and format.
  struct Property {
    Atom type = 0;
    int format = 0;
    std::vector<unsigned char> bytes;
    unsigned long items = 0;
  };

  std::optional<Property> Read(Window window, Atom name, Atom type) {
    Atom actualType = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window, name, 0, 1024, False, type, &actualType, &format, &items, &after,
                           &data) != Success ||
        actualType == None) {
      if (data) XFree(data);
      return std::nullopt;
    }
    Property property;
    property.type = actualType;
    property.format = format;
    property.items = items;
    const size_t itemSize = format == 32 ? sizeof(long) : format / 8;
    if (data) property.bytes.assign(data, data + items * itemSize);
    if (data) XFree(data);
    return property;
  }

  bool HasAtom(Window window, Atom name, Atom wanted) {
    const auto property = Read(window, name, XA_ATOM);
    if (!property || property->format != 32) return false;
    const auto* atoms = reinterpret_cast<const long*>(property->bytes.data());
    for (unsigned long i = 0; i < property->items; ++i)
      if (static_cast<Atom>(atoms[i]) == wanted) return true;
    return false;
  }

  bool IsTransient(Window window) {
    Window owner = 0;
    return XGetTransientForHint(display_, window, &owner) && owner != 0;
  }

  bool Mapped(Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
  }

  // The client window inside a window manager's frame: the first window,
  // breadth first, that carries WM_STATE; the window itself when none does
  // (no window manager runs).
  Window ClientOf(Window top) {
    if (Read(top, wmState_, AnyPropertyType)) return top;
    std::vector<Window> level = Children(top);
    for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
      std::vector<Window> next;
      for (Window child : level) {
        if (Read(child, wmState_, AnyPropertyType)) return child;
        for (Window grandChild : Children(child)) next.push_back(grandChild);
      }
      level = std::move(next);
    }
    return top;
  }

  std::string Title(Window window) {
    if (auto name = Read(window, netWmName_, utf8String_); name && name->format == 8)
      return std::string(name->bytes.begin(), name->bytes.end());
    XTextProperty text;
    std::string title;
    if (!XGetWMName(display_, window, &text)) return title;
    char** list = nullptr;
    int count = 0;
    if (Xutf8TextPropertyToTextList(display_, &text, &list, &count) >= Success && count > 0 && list[0])
      title = list[0];
    if (list) XFreeStringList(list);
    if (text.value) XFree(text.value);
    return title;
  }

  Display* display_;
  Atom wmState_, netWmName_, utf8String_, netWmWindowType_, netWmWindowTypeDialog_, netWmState_,
      netWmStateModal_;
};

}  // namespace

std::unique_ptr<WindowSystem> OpenWindowSystem(std::string& error) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    error = "no X display could be opened";
    return nullptr;
  }
  int event = 0, errorBase = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event, &errorBase, &major, &minor)) {
    XCloseDisplay(display);
    error = "the X display has no XTEST extension to press buttons with";
    return nullptr;
  }
  return std::make_unique<X11WindowSystem>(display);
}

}  // namespace trevik
