// The window system layer on X11.
//
// Listing: the window manager's client list (_NET_CLIENT_LIST) where a
// window manager offers one, else the root's children, where a mapped window
// without WM_STATE is looked through once to the client inside it (a frame of
// a window manager that keeps no list). The facts of a window (mapped,
// type, owner, title) are read once and then kept up to date from the
// window's own StructureNotify and PropertyChange events, so a look over an
// unchanged desktop costs one round trip. A frame whose client has no
// WM_STATE yet (twm maps the frame first and sets the client's WM_STATE
// after) has the windows inside it followed until one of them gets it. Whether a window is mapped is
// known before anything inside it is read, and a title is read only for a
// dialog (the rules ask for it). The server hands the id of a destroyed
// window out again, often at once: a window's appearance changes with its
// UnmapNotify and DestroyNotify, so a box shown under the id of a closed one
// is told apart from it even when no look saw the id missing.
//
// Press: under a server grab, so that no other program can act between the
// test and the key: when another program holds the keyboard (an open menu)
// or has a grab of Return on the root (a hot key, which would take the
// key from any window) nothing is sent. The events that came before the
// grab are read first: a box that closed since the listing, and a new
// window that took its id, get nothing; nor does a window whose type,
// owner or title is no longer what the box was judged by. Otherwise the
// box is focused, and Return goes out only when the focus is then on the
// box or inside it: through XTest where the server has it, else as a key
// event sent to the box itself.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <array>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "dismisser/core/window_system.h"

namespace trevik {
namespace {

// Windows vanish between listing and looking; such errors are expected and
// must not end the program as Xlib's default handler would.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// A grab of a key that the server refused since this was last cleared:
// another program holds one that ours would clash with.
bool g_keyGrabRefused = false;

int NoteRefusedKeyGrab(Display*, XErrorEvent* error) {
  if (error->request_code == X_GrabKey && error->error_code == BadAccess) g_keyGrabRefused = true;
  return 0;
}

constexpr unsigned kModifierMasks = ShiftMask | LockMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask |
                                    Mod5Mask;

constexpr long kTrackedEvents = StructureNotifyMask | PropertyChangeMask;
// How deep a frame is looked through for its client.
constexpr int kFrameDepth = 3;
// Properties are read in one request of this many 32-bit units, and again
// at their full length when they are longer.
constexpr long kFirstReadLength = 1024;

// The window types that EWMH names, and so every window manager that follows
// it knows; a type in a window's list that is none of these is passed over.
constexpr std::array<const char*, 14> kKnownWindowTypes = {
    "_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_TOOLBAR",
    "_NET_WM_WINDOW_TYPE_MENU", "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_SPLASH",
    "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_POPUP_MENU",
    "_NET_WM_WINDOW_TYPE_TOOLTIP", "_NET_WM_WINDOW_TYPE_NOTIFICATION", "_NET_WM_WINDOW_TYPE_COMBO",
    "_NET_WM_WINDOW_TYPE_DND", "_NET_WM_WINDOW_TYPE_NORMAL",
};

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
    std::array<Atom, kKnownWindowTypes.size()> known{};
    XInternAtoms(display_, const_cast<char**>(kKnownWindowTypes.data()), static_cast<int>(known.size()), False,
                 known.data());
    knownTypes_.insert(known.begin(), known.end());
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
    // The events that came before the listing's reply: a window destroyed
    // before it was listed is not taken for the one listed under its id.
    ReadEvents();
    std::unordered_set<Window> viewable;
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
      window.type = clientFacts.type;
      window.transient = clientFacts.transient;
      window.appearance = clientFacts.appearance;
      viewable.insert(client);
      result.push_back(window);
    }
    Prune();
    if (viewable != listed_) {
      listed_ = std::move(viewable);
      focusKnown_ = false;
    }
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

  PressOutcome PressReturn(const TopLevelWindow& listed, const std::string& title) override {
    const Window box = static_cast<Window>(listed.id);
    ServerGrab grab(display_);
    if (OtherClientHoldsKeyboard()) return PressOutcome::HeldBack;
    if (OtherClientTookReturn()) return PressOutcome::ReturnTaken;
    if (!StillAsListed(listed, title)) {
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

  // The listed window the focus is in, looked up again only when the focus
  // or the listing changed.
  uint64_t FocusedWindow() override {
    const Window focus = Focus();
    if (!IsWindow(focus)) return 0;
    if (!focusKnown_ || focus != focus_) {
      focus_ = focus;
      focusOwner_ = ListedAncestor(focus);
      focusKnown_ = true;
    }
    return focusOwner_;
  }

  bool ReturnFocus(uint64_t id) override {
    const Window window = static_cast<Window>(id);
    ServerGrab grab(display_);
    const Window focus = Focus();
    if ((IsWindow(focus) && ListedAncestor(focus) != 0) || !Viewable(window)) return false;
    XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
    return Focus() == window;
  }

  std::string StartNotice() const override {
    if (xtest_) return {};
    return "the X server has no XTEST extension, so Return is sent to each box as an event of its own: "
           "Qt and plain Xlib boxes take it, GTK boxes ignore it and stay open";
  }

 private:
  // What is known of one window, kept up to date from its events.
  struct Facts {
    uint64_t seen = 0;  // the last look that listed it (or the frame that holds it)
    uint64_t appearance = 0;
    bool mapKnown = false, shown = false;
    bool clientKnown = false;
    Window client = 0;
    bool kindKnown = false, transient = false;
    WindowType type = WindowType::Untyped;
    bool titleKnown = false;
    std::string title;
    // A window inside `frame`, a listed frame whose client has no WM_STATE
    // yet: its WM_STATE makes the frame's client searched again.
    Window frame = 0;
    // For a listed window that is such a frame: the windows inside it.
    std::vector<Window> inside;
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
          // Mapped again, it is shown anew.
          if (Facts* facts = Find(event.xunmap.window)) {
            facts->mapKnown = true;
            facts->shown = false;
            facts->appearance = ++appearances_;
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
          if (property.atom == wmState_) {
            facts->clientKnown = false;
            if (Facts* frame = facts->frame != 0 ? Find(facts->frame) : nullptr) frame->clientKnown = false;
          }
          if (property.atom == netWmWindowType_ || property.atom == XA_WM_TRANSIENT_FOR) facts->kindKnown = false;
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
    if (added) Select(window, it->second);
    it->second.seen = look_;
    return it->second;
  }

  // Follows a window from now on, as one newly shown.
  void Select(Window window, Facts& facts) {
    XSelectInput(display_, window, kTrackedEvents);
    facts = Facts{};
    facts.seen = look_;
    facts.appearance = ++appearances_;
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

  // Mapped with every ancestor, and able to show anything. A window that
  // does not carry our selection is not the one selected: that one was
  // destroyed before the selection reached the server, and this one (if
  // any) took its id since; it is followed afresh.
  bool Shown(Window window, Facts& facts) {
    if (facts.mapKnown) return facts.shown;
    XWindowAttributes attributes;
    bool exists = XGetWindowAttributes(display_, window, &attributes);
    if (exists && (attributes.your_event_mask & kTrackedEvents) != kTrackedEvents) {
      Select(window, facts);
      exists = XGetWindowAttributes(display_, window, &attributes);
    }
    facts.shown = exists && attributes.map_state == IsViewable && attributes.c_class == InputOutput &&
                  !attributes.override_redirect;
    facts.mapKnown = exists;  // a window that is not there is asked after again
    return facts.shown;
  }

  bool Viewable(Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
  }

  // The client window inside a mapped top-level window: the window itself
  // when it carries WM_STATE, else the first window below it, breadth
  // first, that does (a frame's client), else the window itself (no window
  // manager runs, or it has not yet given its client WM_STATE). Searched
  // again when the window is mapped again, or when a window inside it that
  // was followed for it gets WM_STATE or is destroyed.
  Window ClientIn(Window top, Facts& facts) {
    // A window inside that is no longer followed was destroyed, and one
    // made since under its id (a new program's box, the server giving the
    // id out again) may have got WM_STATE before it was followed.
    for (Window window : facts.inside)
      if (!Find(window)) facts.clientKnown = false;
    if (!facts.clientKnown) {
      facts.inside.clear();
      facts.client = SearchClient(top, facts.inside);
      facts.clientKnown = true;
    }
    // Followed for as long as the frame is listed without a client.
    for (Window window : facts.inside) Track(window).frame = top;
    return facts.client;
  }

  // Each window inside is followed before its WM_STATE is read, so one set
  // just after is not missed; `inside` keeps them when none has it.
  Window SearchClient(Window top, std::vector<Window>& inside) {
    if (HasProperty(top, wmState_)) return top;
    std::vector<Window> level = Children(top);
    for (int depth = 0; depth < kFrameDepth && !level.empty(); ++depth) {
      std::vector<Window> next;
      for (Window child : level) {
        Track(child).frame = top;
        inside.push_back(child);
        if (HasProperty(child, wmState_)) {
          inside.clear();
          return child;
        }
        if (depth + 1 < kFrameDepth)
          for (Window grandChild : Children(child)) next.push_back(grandChild);
      }
      level = std::move(next);
    }
    return top;
  }

  void ReadKind(Window window, Facts& facts) {
    if (facts.kindKnown) return;
    facts.transient = IsTransient(window);
    facts.type = FirstKnownType(window);
    facts.kindKnown = true;
  }

  // A window manager takes the first type of the list that it knows.
  WindowType FirstKnownType(Window window) {
    const auto types = Read(window, netWmWindowType_, XA_ATOM);
    if (!types || types->format != 32) return WindowType::Untyped;
    const auto* atoms = reinterpret_cast<const long*>(types->bytes.data());
    for (unsigned long i = 0; i < types->items; ++i) {
      const Atom type = static_cast<Atom>(atoms[i]);
      if (type == netWmWindowTypeDialog_) return WindowType::Dialog;
      if (knownTypes_.count(type)) return WindowType::Other;
    }
    return WindowType::Untyped;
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

  // The window of the last listing that is `window` or holds it; 0 when none.
  Window ListedAncestor(Window window) {
    for (Window w = window; w != 0 && w != root_; w = Parent(w))
      if (listed_.count(w)) return w;
    return 0;
  }

  bool Inside(Window window, Window box) {
    if (!IsWindow(window)) return false;
    for (Window w = window; w != 0 && w != root_; w = Parent(w))
      if (w == box) return true;
    return false;
  }

  // Still the window listed: no event since the listing (read now, the
  // grab's round trips having brought in everything sent before it) unmapped
  // or destroyed it; shown, and carrying the events selected on the window
  // listed (a new window under its id carries none); of the same type and
  // owner and with the same title, as read now.
  bool StillAsListed(const TopLevelWindow& listed, const std::string& title) {
    const Window window = static_cast<Window>(listed.id);
    ReadEvents();
    const Facts* facts = Find(window);
    if (!facts || facts->appearance != listed.appearance) return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes) || attributes.map_state != IsViewable ||
        (attributes.your_event_mask & kTrackedEvents) != kTrackedEvents)
      return false;
    return FirstKnownType(window) == listed.type && IsTransient(window) == listed.transient &&
           ReadTitle(window) == title;
  }

  // A passive grab of Return on the root, another program's, takes the key
  // whatever window has the focus. Ours, with the modifiers now in effect,
  // is refused (BadAccess) when such a grab would take that Return; when it
  // is not, it is let go at once. A key sent as an event of its own (no
  // XTest) passes every grab.
  bool OtherClientTookReturn() {
    if (!xtest_) return false;
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned state = 0;
    XQueryPointer(display_, root_, &root, &child, &rootX, &rootY, &x, &y, &state);
    const unsigned modifiers = state & kModifierMasks;
    // The handler of the whole process may have been replaced since (Qt
    // puts its own in), so the refusal is caught by one of this request's own.
    XSync(display_, False);
    g_keyGrabRefused = false;
    const XErrorHandler previous = XSetErrorHandler(NoteRefusedKeyGrab);
    XGrabKey(display_, returnKey_, modifiers, root_, False, GrabModeAsync, GrabModeAsync);
    XSync(display_, False);
    XSetErrorHandler(previous);
    if (g_keyGrabRefused) return true;
    XUngrabKey(display_, returnKey_, modifiers, root_);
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

  // The whole property (only its type and format with `headerOnly`): read
  // again at its full length when the first read did not reach its end.
  std::optional<Property> Read(Window window, Atom name, Atom type, bool headerOnly = false) {
    Atom actualType = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    long length = headerOnly ? 0 : kFirstReadLength;
    for (;;) {
      if (XGetWindowProperty(display_, window, name, 0, length, False, type, &actualType, &format, &items, &after,
                             &data) != Success ||
          actualType == None) {
        if (data) XFree(data);
        return std::nullopt;
      }
      // A property of another type comes without its data.
      const bool typeDiffers = actualType != type && type != AnyPropertyType;
      if (headerOnly || typeDiffers || after == 0) break;
      length += static_cast<long>((after + 3) / 4);
      if (data) XFree(data);
      data = nullptr;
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

  bool HasProperty(Window window, Atom name) { return Read(window, name, AnyPropertyType, true).has_value(); }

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
  Atom wmState_, netWmName_, utf8String_, netWmWindowType_, netWmWindowTypeDialog_, netClientList_,
      netSupportingWmCheck_;
  std::unordered_set<Atom> knownTypes_;  // the atoms of kKnownWindowTypes
  uint64_t look_ = 0;
  uint64_t appearances_ = 0;
  bool wmKnown_ = false;
  Window wmCheck_ = 0;
  std::unordered_map<Window, Facts> facts_;
  std::unordered_set<Window> listed_;  // the viewable windows of the last listing
  bool focusKnown_ = false;            // focusOwner_ holds for focus_ and listed_
  Window focus_ = 0, focusOwner_ = 0;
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
