#pragma once
// An X server of one test's own, and plain Xlib clients on it that stand for
// the operator's windows and for warning boxes.
#include <X11/Xlib.h>

#include <chrono>
#include <map>
#include <set>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace trevik::test {

// How long a condition may take before a test gives up on it: a bound for
// failing, never a wait that passing depends on.
inline constexpr std::chrono::milliseconds kPatience{30000};

// Polls `condition` until it holds; false when it never did within `patience`.
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds patience = kPatience) {
  for (auto deadline = std::chrono::steady_clock::now() + patience; std::chrono::steady_clock::now() < deadline;) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

// Which window manager manages the windows: none (a bare server), openbox,
// fluxbox, or twm (which keeps no client list and names no check window).
enum class WindowManager { Bare, Openbox, Fluxbox, Twm };
const char* Name(WindowManager manager);  // "Bare", "Openbox", "Fluxbox", "Twm"
inline void PrintTo(WindowManager manager, std::ostream* out) { *out << Name(manager); }

struct XServerOptions {
  bool xtest = true;  // the XTEST extension is there
  WindowManager windowManager = WindowManager::Bare;
  std::string screen = "1024x768x24";  // WIDTHxHEIGHTxDEPTH
};

// Xvfb on a display it picks itself (-displayfd), and a window manager on it
// when asked, once it manages new windows; both end with the object, or
// with the process when the object never ends (a leaked server, a test
// that crashes or is killed).
class XServer {
 public:
  explicit XServer(XServerOptions options = {});
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  bool ok() const { return !display_.empty(); }
  const std::string& error() const { return error_; }
  const std::string& display() const { return display_; }  // ":N"
  bool managed() const { return windowManager_ != 0; }
  // The processes it started: the server, and the window manager if any.
  std::vector<int> pids() const;

 private:
  int server_ = 0;
  int windowManager_ = 0;
  std::string home_;  // the window manager's home folder, where it keeps its settings
  std::string display_;
  std::string error_;
};

// Processes that keep `count` processors busy while the object lives, each
// ending by itself after two minutes should the test never end it.
class BusyProcessors {
 public:
  explicit BusyProcessors(int count);
  ~BusyProcessors();
  BusyProcessors(const BusyProcessors&) = delete;
  BusyProcessors& operator=(const BusyProcessors&) = delete;

 private:
  std::vector<int> pids_;
};

// What a warning box's program set besides its title, before mapping it.
enum class BoxKind {
  DialogOwnerMark,  // the dialog type, a transient owner and the modal mark: a modal Qt dialog
  DialogMark,       // the dialog type and the modal mark, no owner: zenity --modal
  DialogOwner,      // the dialog type and a transient owner: a Tk box over its main window
  Dialog,           // the dialog type alone: zenity's plain warning, a Tk box without a shown main window
  UntypedOwner,     // no type, a transient owner: a dialog by default
};

// A kind's name on a command line ("dialog-owner-mark", ...), and back;
// false when `name` names no kind.
const char* Name(BoxKind kind);
bool BoxKindNamed(std::string_view name, BoxKind& kind);

// One client connection. Every window it makes reports its key presses,
// which the client counts per window.
class XClient {
 public:
  explicit XClient(const std::string& display);
  ~XClient();
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  Display* display() const { return display_; }

  // A plain top-level window at (x, y), mapped, and shown once this returns.
  Window Plain(const char* title, int x, int y, int width, int height);
  // A warning box of `kind` with `title`; mapped and shown once this returns
  // unless `wait` is false. Its transient owner is a window of its program
  // that is never shown (as Qt's leader).
  Window Box(const char* title = "Unsafe Removal of Device", BoxKind kind = BoxKind::DialogOwnerMark,
             bool wait = true);
  // The same box, not yet mapped.
  Window UnmappedBox(const char* title = "Unsafe Removal of Device", BoxKind kind = BoxKind::DialogOwnerMark);
  void Map(Window window, bool wait = true);
  // Unmaps the window; a managed one once the window manager has withdrawn
  // it (taken its WM_STATE and _NET_WM_STATE away).
  void Unmap(Window window);
  void Destroy(Window window);
  void SetTitle(Window window, const char* title);
  // What a toolkit's box carries, one by one: the dialog window type (or
  // the list `types`, first the most wanted), a transient owner (the
  // leader), the modal state set by the program itself before the window is
  // mapped.
  void SetWindowType(Window window, std::vector<const char*> types = {"_NET_WM_WINDOW_TYPE_DIALOG"});
  void SetTransientOwner(Window window);
  void SetModalState(Window window);
  // An unmapped window of the given title and nothing else set.
  Window Unmapped(const char* title) { return Make(title, 600, 500, 240, 120); }
  // Destroys `window` and maps a plain window titled `title` under its id
  // at once: the server takes the requests in one go, so no other program
  // acts between them (as when a new program is given a closed window's
  // id). The counts of keys under the id are the plain window's from its
  // making on.
  void ReplaceByPlain(Window window, const char* title);
  // Whether another client (Vantrel) follows the events of `window`.
  bool WatchedByAnother(Window window);

  // Whether the window manager's client list names `window`.
  bool InClientList(Window window);

  // Gives `window` the focus and puts the pointer inside it.
  void Focus(Window window);
  Window FocusNow();
  // Waits until the focus is on `window`; false when it never got there.
  bool WaitForFocus(Window window);
  bool GrabKeyboard(Window window);
  void UngrabKeyboard();
  // A passive grab of Return with `modifiers` on the root, as a hot-key
  // program holds it: every such Return comes to this client.
  void GrabReturnKey(unsigned modifiers);
  void UngrabReturnKey(unsigned modifiers);

  // Return key presses `window` has received so far (the server has
  // delivered everything it handled before this call).
  int Returns(Window window);
  // All key presses `window` has received so far, and how many of them
  // were sent by another client (XSendEvent).
  int KeyPresses(Window window);
  int SentKeyPresses(Window window);

 private:
  Window Make(const char* title, int x, int y, int width, int height);
  void Drain();
  bool Managed(Window window);
  bool WaitShown(Window window);

  Display* display_;
  Window root_;
  Window leader_ = 0;  // made with the first transient owner it names
  KeyCode returnKey_;
  std::map<Window, int> returns_, keys_, sentKeys_;
  std::set<Window> replaced_;  // replaced by a plain window: counted anew once destroyed
};

}  // namespace trevik::test
