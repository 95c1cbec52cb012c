// The window system layer on X11.
//
// Listing: the window manager's client list (_NET_CLIENT_LIST) where a
// window manager offers one, else the root's children, where a mapped window
// without WM_STATE is looked through once to the client inside it (a frame of
// a window manager that keeps no list). The facts of a window (mapped,
// dialog, modal, title) are read once and then kept up to date from the
// window's own StructureNotify and PropertyChange events, so a look over an
// unchanged desktop costs one round trip. Whether a window is mapped is
// known before anything inside it is read, and a title is read only for a
// modal dialog (the rules ask for it).
//
// Press: under a server grab, so that no other program can act between the
// test and the key: when another program holds the keyboard (an open menu)
// nothing is sent; otherwise the box is focused, and Return goes out only
// when the focus is then on the box or inside it: through XTest where the
// server has it, else as a key event sent to the box itself.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <optional>
#include <unordered_map>

#include "dismisser/core/window_system.h"

namespace trevik {
namespace {

// Windows vanish between listing and looking; such errors are expected and
// must not end the program as Xlib's default handler would.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

constexpr long kTrackedEvents = StructureNotifyMask | PropertyChangeMask;
// How deep a frame is looked through for its client.
constexpr int kFrameDepth = 3;

class ServerGrab {
 public:
  explicit ServerGrab(Display* display) : display_(display) { XGrabServer(display_); }
  ~ServerGrab() {
    XUngrabServer(display_);
    XSync(display_, False);
  }
  ServerGrab(const ServerGrab&) = delete;
  ServerGrab& operator=(const ServerGrab&) = delete;

 private:
  Display* display_;
};

class X11WindowSystem : public WindowSystem {
 public:
  X11WindowSystem(Display* display, bool xtest) : display_(display), root_(DefaultRootWindow(display)), xtest_(xtest) {
    wmState_ = Intern("WM_STATE");
    netWmName_ = Intern("_NET_WM_NAME");
    utf8String_ = Intern("UTF8_STRING");
    netWmWindowType_ = Intern("_NET_WM_WINDOW_TYPE");
    netWmWindowTypeDialog_ = Intern("_NET_WM_WINDOW_TYPE_DIALOG");
    netWmState_ = Intern("_NET_WM_STATE");
    netWmStateModal_ = Intern("_NET_WM_STATE_MODAL");
    netClientList_ = Intern("_NET_CLIENT_LIST");
    netSupportingWmCheck_ = Intern("_NET_SUPPORTING_WM_CHECK");
    returnKey_ = XKeysymToKeycode(display_, XK_Return);
    // A window manager that starts or ends changes the root's check window.
    XSelectInput(display_, root_, PropertyChangeMask);
  }
  ~X11WindowSystem() override { XCloseDisplay(display_); }

  std::vector<TopLevelWindow> TopLevelWindows() override {
    ++look_;
    ReadEvents();
    bool fromClientList = false;
    const std::vector<Window> listed = Listing(fromClientList);
    std::vector<TopLevelWindow> result;
    result.reserve(listed.size());
    for (Window top : listed) {
      Facts& facts = Track(top);
      TopLevelWindow window;
      window.id = top;
      if (!Shown(top, facts)) {
        result.push_back(window);
        continue;
      }
      const Window client = fromClientList ? top : ClientIn(top, facts);
      Facts& clientFacts = client == top ? facts : Track(client);
      window.id = client;
      if (client != top && !Shown(client, clientFacts)) {
        result.push_back(window);
        continue;
      }
      ReadKind(client, clientFacts);
      window.viewable = true;
      window.dialog = clientFacts.dialog;
      window.modal = clientFacts.modal;
      result.push_back(window);
    }
    Prune();
    return result;
  }

  std::string Title(uint64_t id) override {
    const Window window = static_cast<Window>(id);
    auto it = facts_.find(window);
    if (it == facts_.end()) return ReadTitle(window);
    if (!it->second.titleKnown) {
      it->second.title = ReadTitle(window);
      it->second.titleKnown = true;
    }
    return it->second.title;
  }

  PressOutcome PressReturn(uint64_t id) override {
    const Window box = static_cast<Window>(id);
    ServerGrab grab(display_);
    if (OtherClientHoldsKeyboard()) return PressOutcome::HeldBack;
    if (!Viewable(box)) {
      Forget(box);
      return PressOutcome::Vanished;
    }
    XRaiseWindow(display_, box);
    XSetInputFocus(display_, box, RevertToParent, CurrentTime);
    // The focus as it is now, with no other program able to move it until
    // the key is out: only the box can receive the Return.
    if (!Inside(Focus(), box)) return PressOutcome::Vanished;
    SendReturn(box);
    return PressOutcome::Pressed;
  }

  uint64_t FocusedWindow() override {
    const Window focus = Focus();
    return IsWindow(focus) ? focus : 0;
  }

  bool ReturnFocus(uint64_t id) override {
    const Window window = static_cast<Window>(id);
    ServerGrab grab(display_);
    if (IsWindow(Focus()) || !Viewable(window)) return false;
    XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
    return Focus() == window;
  }

 private:
  // What is known of one window, kept up to date from its events.
  struct Facts {
    uint64_t seen = 0;  // the last look that listed it
    bool mapKnown = false, shown = false;
    bool clientKnown = false;
    Window client = 0;
    bool kindKnown = false, dialog = false, modal = false;
    bool titleKnown = false;
    std::string title;
  };

  Atom Intern(const char* name) { return XInternAtom(display_, name, False); }

  void ReadEvents() {
    while (XPending(display_)) {
      XEvent event;
      XNextEvent(display_, &event);
      switch (event.type) {
        case MapNotify:
        case ReparentNotify:
          if (Facts* facts = Find(event.xany.window)) {
            facts->mapKnown = false;
            facts->clientKnown = false;
          }
          break;
        case UnmapNotify:
          if (Facts* facts = Find(event.xunmap.window)) {
            facts->mapKnown = true;
            facts->shown = false;
          }
          break;
        case DestroyNotify:
          if (event.xdestroywindow.window == wmCheck_) wmKnown_ = false;
          facts_.erase(event.xdestroywindow.window);
          break;
        case PropertyNotify: {
          const XPropertyEvent& property = event.xproperty;
          if (property.window == root_) {
            if (property.atom == netSupportingWmCheck_) wmKnown_ = false;
            break;
          }
          Facts* facts = Find(property.window);
          if (!facts) break;
          if (property.atom == wmState_) facts->clientKnown = false;
          if (property.atom == netWmWindowType_ || property.atom == netWmState_ ||
              property.atom == XA_WM_TRANSIENT_FOR)
            facts->kindKnown = false;
          if (property.atom == netWmName_ || property.atom == XA_WM_NAME) facts->titleKnown = false;
          break;
        }
        default:
          break;
      }
    }
  }

  Facts* Find(Window window) {
    auto it = facts_.find(window);
    return it == facts_.end() ? nullptr : &it->second;
  }

  // The facts of a listed window; the first time, its events are selected
  // before anything is read, so no later change goes unseen.
  Facts& Track(Window window) {
    auto [it, added] = facts_.try_emplace(window);
    if (added) XSelectInput(display_, window, kTrackedEvents);
    it->second.seen = look_;
    return it->second;
  }

  void Forget(Window window) {
    if (Facts* facts = Find(window)) facts->mapKnown = false;
  }

  // Windows no longer listed are no longer followed.
  void Prune() {
    for (auto it = facts_.begin(); it != facts_.end();) {
      if (it->second.seen == look_) {
        ++it;
        continue;
      }
      if (it->first != wmCheck_) XSelectInput(display_, it->first, NoEventMask);
      it = facts_.erase(it);
    }
  }

  // One listing: the window manager's clients, or the root's children.
  std::vector<Window> Listing(bool& fromClientList) {
    if (!wmKnown_) FindWindowManager();
    if (wmCheck_ != 0) {
      if (auto list = Read(root_, netClientList_, XA_WINDOW); list && list->format == 32) {
        fromClientList = true;
        const auto* ids = reinterpret_cast<const long*>(list->bytes.data());
        return std::vector<Window>(ids, ids + list->items);
      }
    }
    return Children(root_);
  }

  // An EWMH window manager names a check window on the root that names
  // itself; a stale name left by one that ended does not count.
  void FindWindowManager() {
    wmKnown_ = true;
    wmCheck_ = 0;
    const Window named = ReadWindow(root_, netSupportingWmCheck_);
    if (named == 0) return;
    XSelectInput(display_, named, StructureNotifyMask);  // its DestroyNotify ends the list's use
    if (ReadWindow(named, netSupportingWmCheck_) == named) wmCheck_ = named;
  }

  Window ReadWindow(Window window, Atom name) {
    auto property = Read(window, name, XA_WINDOW);
    if (!property || property->format != 32 || property->items < 1) return 0;
    return static_cast<Window>(*reinterpret_cast<const long*>(property->bytes.data()));
  }

  // Mapped with every ancestor, and able to show anything.
  bool Shown(Window window, Facts& facts) {
    if (!facts.mapKnown) {
      XWindowAttributes attributes;
      facts.shown = XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable &&
                    attributes.c_class == InputOutput && !attributes.override_redirect;
      facts.mapKnown = true;
    }
    return facts.shown;
  }

  bool Viewable(Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
  }

  // The client window inside a mapped top-level window: the window itself
  // when it carries WM_STATE, else the first window below it, breadth
  // first, that does (a frame's client), else the window itself (no window
  // manager runs). Searched again only when the window is mapped again.
  Window ClientIn(Window top, Facts& facts) {
    if (!facts.clientKnown) {
      facts.client = SearchClient(top);
      facts.clientKnown = true;
    }
    return facts.client;
  }

  Window SearchClient(Window top) {
    if (HasProperty(top, wmState_)) return top;
    std::vector<Window> level = Children(top);
    for (int depth = 0; depth < kFrameDepth && !level.empty(); ++depth) {
      std::vector<Window> next;
      for (Window child : level) {
        if (HasProperty(child, wmState_)) return child;
        if (depth + 1 < kFrameDepth)
          for (Window grandChild : Children(child)) next.push_back(grandChild);
      }
      level = std::move(next);
    }
    return top;
  }

  void ReadKind(Window window, Facts& facts) {
    if (facts.kindKnown) return;
    facts.dialog = HasAtom(window, netWmWindowType_, netWmWindowTypeDialog_) || IsTransient(window);
    facts.modal = HasAtom(window, netWmState_, netWmStateModal_);
    facts.kindKnown = true;
  }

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

  Window Parent(Window window) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, window, &root, &parent, &children, &count)) parent = 0;
    if (children) XFree(children);
    return parent;
  }

  Window Focus() {
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    return focus;
  }

  // A real window holds the focus (not nobody, not "follow the pointer",
  // not the root).
  bool IsWindow(Window focus) const { return focus != None && focus != PointerRoot && focus != root_; }

  bool Inside(Window window, Window box) {
    if (!IsWindow(window)) return false;
    for (Window w = window; w != 0 && w != root_; w = Parent(w))
      if (w == box) return true;
    return false;
  }

  // Another program's active keyboard grab makes ours fail; ours, when it
  // succeeds, is let go at once.
  bool OtherClientHoldsKeyboard() {
    if (XGrabKeyboard(display_, root_, False, GrabModeAsync, GrabModeAsync, CurrentTime) != GrabSuccess) return true;
    XUngrabKeyboard(display_, CurrentTime);
    return false;
  }

  void SendReturn(Window box) {
    if (xtest_) {
      XTestFakeKeyEvent(display_, returnKey_, True, CurrentTime);
      XTestFakeKeyEvent(display_, returnKey_, False, CurrentTime);
      return;
    }
    XEvent event{};
    XKeyEvent& key = event.xkey;
    key.display = display_;
    key.window = box;
    key.root = root_;
    key.subwindow = None;
    key.time = CurrentTime;
    key.same_screen = True;
    key.keycode = returnKey_;
    key.type = KeyPress;
    XSendEvent(display_, box, False, KeyPressMask, &event);
    key.type = KeyRelease;
    XSendEvent(display_, box, False, KeyReleaseMask, &event);
  }

  // The raw bytes of a property, with its type and format.
  struct Property {
    Atom type = 0;
    int format = 0;
    std::vector<unsigned char> bytes;
    unsigned long items = 0;
  };

  std::optional<Property> Read(Window window, Atom name, Atom type, long length = 1024) {
    Atom actualType = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window, name, 0, length, False, type, &actualType, &format, &items, &after,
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
    if (data && actualType == type) property.bytes.assign(data, data + items * itemSize);
    if (data) XFree(data);
    if (actualType != type && type != AnyPropertyType) property.items = 0;
    return property;
  }

  bool HasProperty(Window window, Atom name) { return Read(window, name, AnyPropertyType, 0).has_value(); }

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

  std::string ReadTitle(Window window) {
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
  Window root_;
  bool xtest_;
  KeyCode returnKey_ = 0;
  Atom wmState_, netWmName_, utf8String_, netWmWindowType_, netWmWindowTypeDialog_, netWmState_, netWmStateModal_,
      netClientList_, netSupportingWmCheck_;
  uint64_t look_ = 0;
  bool wmKnown_ = false;
  Window wmCheck_ = 0;
  std::unordered_map<Window, Facts> facts_;
};

}  // namespace

std::unique_ptr<WindowSystem> OpenWindowSystem(std::string& error, const char* display) {
  Display* connection = XOpenDisplay(display);
  if (!connection) {
    error = "no X display could be opened";
    return nullptr;
  }
  XSetErrorHandler(IgnoreXError);
  int event = 0, errorBase = 0, major = 0, minor = 0;
  const bool xtest = XTestQueryExtension(connection, &event, &errorBase, &major, &minor);
  return std::make_unique<X11WindowSystem>(connection, xtest);
}

}  // namespace trevik
