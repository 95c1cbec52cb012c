#pragma once
// An X server of one test's own, and plain Xlib clients on it that stand for
// the operator's windows and for warning boxes.
#include <X11/Xlib.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>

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

struct XServerOptions {
  bool xtest = true;           // the XTEST extension is there
  bool windowManager = false;  // openbox manages the windows
  std::string screen = "1024x768x24";  // WIDTHxHEIGHTxDEPTH
};

// Xvfb on a display it picks itself (-displayfd), and openbox on it when
// asked; both end with the object.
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

 private:
  int server_ = 0;
  int windowManager_ = 0;
  std::string display_;
  std::string error_;
};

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
  // A warning box: a dialog, modal unless told, with `title`; mapped and
  // shown once this returns unless `wait` is false.
  Window Box(const char* title = "Unsafe Removal of Device", bool modal = true, bool wait = true);
  // The same box, not yet mapped.
  Window UnmappedBox(const char* title = "Unsafe Removal of Device", bool modal = true);
  void Map(Window window, bool wait = true);
  // Unmaps the window; a managed one once the window manager has withdrawn
  // it (taken its WM_STATE and _NET_WM_STATE away).
  void Unmap(Window window);
  void Destroy(Window window);
  void SetTitle(Window window, const char* title);
  // Makes the window a modal dialog (shown once this returns).
  void MakeModalDialog(Window window);

  // Whether the window manager's client list names `window`.
  bool InClientList(Window window);

  // Gives `window` the focus and puts the pointer inside it.
  void Focus(Window window);
  Window FocusNow();
  // Waits until the focus is on `window`; false when it never got there.
  bool WaitForFocus(Window window);
  bool GrabKeyboard(Window window);
  void UngrabKeyboard();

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
  void SetDialogType(Window window);
  bool Managed(Window window);
  bool HasAtom(Window window, const char* property, const char* value);
  bool WaitShown(Window window);

  Display* display_;
  Window root_;
  KeyCode returnKey_;
  std::map<Window, int> returns_, keys_, sentKeys_;
};

}  // namespace trevik::test
