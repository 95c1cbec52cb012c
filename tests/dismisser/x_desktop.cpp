#include "tests/dismisser/x_desktop.h"

#include "tests/dismisser/x_window_id.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>
#include <thread>
#include <vector>

extern char** environ;

namespace trevik::test {
namespace {

using namespace std::chrono_literals;

// Starts the program of `arguments`, told to end (by `deathSignal`) when
// this process does, however it ends: a test that fails, crashes or is
// killed for its time leaves no server behind. It runs on `display` (none
// when empty), with `home` as its HOME when given, `displayFd` as its
// descriptor 3 when given, and its output thrown away. 0 when it could not
// start.
int Spawn(const std::vector<std::string>& arguments, const std::string& display, int displayFd,
          const std::string& home = {}, const char* deathSignal = "TERM") {
  std::vector<std::string> words = {"setpriv", "--pdeathsig", deathSignal, "--"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> variables;
  for (char** variable = environ; *variable; ++variable) {
    const bool replaced =
        std::strncmp(*variable, "DISPLAY=", 8) == 0 || (!home.empty() && std::strncmp(*variable, "HOME=", 5) == 0);
    if (!replaced) variables.emplace_back(*variable);
  }
  if (!display.empty()) variables.push_back("DISPLAY=" + display);
  if (!home.empty()) variables.push_back("HOME=" + home);
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (displayFd >= 0) posix_spawn_file_actions_adddup2(&actions, displayFd, 3);
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return failed ? 0 : pid;
}

// Asks the program to end, and kills it when it has not within a while.
void End(int& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  const bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 3000ms);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  pid = 0;
}

Window ReadWindow(Display* display, Window window, Atom name) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  Window result = 0;
  if (XGetWindowProperty(display, window, name, 0, 1, False, XA_WINDOW, &type, &format, &items, &after, &data) ==
          Success &&
      type == XA_WINDOW && format == 32 && items == 1)
    result = static_cast<Window>(*reinterpret_cast<long*>(data));
  if (data) XFree(data);
  return result;
}

int IgnoreError(Display*, XErrorEvent*) { return 0; }

}  // namespace

XServer::XServer(XServerOptions options) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error_ = "no pipe";
    return;
  }
  std::vector<std::string> arguments = {"Xvfb", "-displayfd", "3", "-screen", "0", options.screen, "-nolisten", "tcp"};
  if (!options.xtest) arguments.insert(arguments.end(), {"-extension", "XTEST"});
  server_ = Spawn(arguments, "", fds[1]);
  close(fds[1]);
  std::string number;
  pollfd ready{fds[0], POLLIN, 0};
  char c = 0;
  while (server_ && poll(&ready, 1, kPatience.count()) == 1 && read(fds[0], &c, 1) == 1 &&
         c != '\n')
    number += c;
  close(fds[0]);
  if (number.empty()) {
    error_ = "Xvfb did not start";
    End(server_);
    return;
  }
  display_ = ":" + number;
  if (options.windowManager == WindowManager::Bare) return;

  const char* name = Name(options.windowManager);
  if (options.windowManager == WindowManager::Openbox) {
    windowManager_ = Spawn({"openbox", "--sm-disable"}, display_, -1);
  } else if (options.windowManager == WindowManager::Twm) {
    // twm lets the user place each new window by hand unless told to place
    // it itself, and ends when its fonts are missing: it is given the
    // server's own, in settings in a home folder of its own.
    char folder[] = "/tmp/trevik-twm-XXXXXX";
    if (mkdtemp(folder)) home_ = folder;
    std::string settings = "RandomPlacement\nUsePPosition \"on\"\n";
    for (const char* font : {"TitleFont", "ResizeFont", "MenuFont", "IconFont", "IconManagerFont"})
      settings += std::string(font) + " \"fixed\"\n";
    if (!home_.empty() && (std::ofstream(home_ + "/.twmrc") << settings))
      windowManager_ = Spawn({"twm"}, display_, -1, home_);
  } else {
    // fluxbox writes its settings into its home folder: one of its own,
    // with a style overlay that leaves the root's background alone (setting
    // the style's wallpaper fails without an image viewer, and says so in a
    // window of its own). It may hang in its handler of TERM, so it is
    // killed outright when the test's process ends first.
    char folder[] = "/tmp/trevik-fluxbox-XXXXXX";
    if (mkdtemp(folder)) home_ = folder;
    std::error_code failed;
    std::filesystem::create_directory(home_ + "/.fluxbox", failed);
    if (!home_.empty() && !failed && (std::ofstream(home_ + "/.fluxbox/overlay") << "background: none\n"))
      windowManager_ = Spawn({"fluxbox"}, display_, -1, home_, "KILL");
  }
  Display* display = XOpenDisplay(display_.c_str());
  const Atom check = display ? XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False) : 0;
  bool running = display && windowManager_ &&
                 (options.windowManager == WindowManager::Twm || WaitFor([&] {
                   const Window named = ReadWindow(display, DefaultRootWindow(display), check);
                   return named != 0 && ReadWindow(display, named, check) == named;
                 }));
  // The check window (twm names none) comes before the window manager
  // manages new windows:
  // a probe window that it puts into a frame shows that it does. A probe
  // mapped before that stays where it is, and openbox drops a map request
  // that comes while it starts: after a while such a probe is dropped and
  // another one tried.
  if (running) {
    const Window root = DefaultRootWindow(display);
    running = WaitFor([&] {
      const Window probe = XCreateSimpleWindow(display, root, 0, 0, 10, 10, 0, 0, 0);
      XMapWindow(display, probe);
      const bool framed = WaitFor([&] {
        Window rootOut = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, probe, &rootOut, &parent, &children, &count)) return false;
        if (children) XFree(children);
        XWindowAttributes attributes;
        const bool unmanaged =
            parent == root && XGetWindowAttributes(display, probe, &attributes) && attributes.map_state == IsViewable;
        return parent != root || unmanaged;
      }, 500ms);
      Window rootOut = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      XQueryTree(display, probe, &rootOut, &parent, &children, &count);
      if (children) XFree(children);
      XDestroyWindow(display, probe);
      XSync(display, False);
      return framed && parent != root;
    });
  }
  if (display) XCloseDisplay(display);
  if (!running) {
    error_ = std::string(name) + " did not start";
    display_.clear();
    End(windowManager_);
    End(server_);
  }
}

// The server first: a window manager whose server went away ends at once
// (fluxbox may hang on TERM while its server is there).
XServer::~XServer() {
  End(server_);
  End(windowManager_);
  if (!home_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }
}

std::vector<int> XServer::pids() const {
  std::vector<int> started;
  for (const int pid : {server_, windowManager_})
    if (pid > 0) started.push_back(pid);
  return started;
}

BusyProcessors::BusyProcessors(int count) {
  for (int i = 0; i < count; ++i)
    if (const int pid = Spawn({"timeout", "120", "sh", "-c", "while :; do :; done"}, "", -1)) pids_.push_back(pid);
}

BusyProcessors::~BusyProcessors() {
  for (int& pid : pids_) End(pid);
}

namespace {
constexpr std::pair<BoxKind, const char*> kBoxKindNames[] = {
    {BoxKind::DialogOwnerMark, "dialog-owner-mark"}, {BoxKind::DialogMark, "dialog-mark"},
    {BoxKind::DialogOwner, "dialog-owner"},         {BoxKind::Dialog, "dialog"},
    {BoxKind::UntypedOwner, "untyped-owner"},
};
}  // namespace

const char* Name(WindowManager manager) {
  switch (manager) {
    case WindowManager::Bare:
      return "Bare";
    case WindowManager::Openbox:
      return "Openbox";
    case WindowManager::Fluxbox:
      return "Fluxbox";
    case WindowManager::Twm:
      return "Twm";
  }
  return "";
}

const char* Name(BoxKind kind) {
  for (const auto& [named, name] : kBoxKindNames)
    if (named == kind) return name;
  return "";
}

bool BoxKindNamed(std::string_view name, BoxKind& kind) {
  for (const auto& [named, known] : kBoxKindNames)
    if (name == known) {
      kind = named;
      return true;
    }
  return false;
}

XClient::XClient(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
  XSetErrorHandler(IgnoreError);
  root_ = display_ ? DefaultRootWindow(display_) : 0;
  returnKey_ = display_ ? XKeysymToKeycode(display_, XK_Return) : 0;
}

XClient::~XClient() {
  if (display_) XCloseDisplay(display_);
}

Window XClient::Make(const char* title, int x, int y, int width, int height) {
  XSetWindowAttributes attributes{};
  attributes.event_mask = KeyPressMask | KeyReleaseMask | FocusChangeMask | StructureNotifyMask;
  attributes.background_pixel = WhitePixel(display_, DefaultScreen(display_));
  const Window window = XCreateWindow(display_, root_, x, y, width, height, 0, CopyFromParent, InputOutput,
                                      CopyFromParent, CWEventMask | CWBackPixel, &attributes);
  XSizeHints size{};
  size.flags = USPosition | USSize;
  size.x = x;
  size.y = y;
  size.width = width;
  size.height = height;
  XSetWMNormalHints(display_, window, &size);
  XWMHints hints{};
  hints.flags = InputHint;
  hints.input = True;
  XSetWMHints(display_, window, &hints);
  SetTitle(window, title);
  return window;
}

Window XClient::Plain(const char* title, int x, int y, int width, int height) {
  const Window window = Make(title, x, y, width, height);
  Map(window);
  return window;
}

void XClient::SetTitle(Window window, const char* title) {
  XChangeProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False),
                  XInternAtom(display_, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));
  XStoreName(display_, window, title);
  XFlush(display_);
}

// A window manager withdraws a window by deleting its WM_STATE (openbox)
// or by setting it to the withdrawn state (fluxbox).
bool XClient::Managed(Window window) {
  constexpr long kWithdrawnState = 0;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom wmState = XInternAtom(display_, "WM_STATE", False);
  const bool managed = XGetWindowProperty(display_, window, wmState, 0, 1, False, wmState, &type, &format, &items,
                                          &after, &data) == Success &&
                       type == wmState && format == 32 && items == 1 &&
                       *reinterpret_cast<long*>(data) != kWithdrawnState;
  if (data) XFree(data);
  return managed;
}

void XClient::SetWindowType(Window window, std::vector<const char*> types) {
  std::vector<long> atoms;
  for (const char* type : types) atoms.push_back(static_cast<long>(XInternAtom(display_, type, False)));
  XChangeProperty(display_, window, XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(atoms.data()),
                  static_cast<int>(atoms.size()));
}

void XClient::SetTransientOwner(Window window) {
  if (leader_ == 0) leader_ = XCreateSimpleWindow(display_, root_, 0, 0, 1, 1, 0, 0, 0);
  XSetTransientForHint(display_, window, leader_);
}

void XClient::SetModalState(Window window) {
  const Atom modal = XInternAtom(display_, "_NET_WM_STATE_MODAL", False);
  XChangeProperty(display_, window, XInternAtom(display_, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&modal), 1);
}

// Never mapped yet, so no window manager manages it, whatever a window that
// had its id left behind.
Window XClient::UnmappedBox(const char* title, BoxKind kind) {
  const Window window = Make(title, 600, 500, 240, 120);
  if (kind != BoxKind::UntypedOwner) SetWindowType(window);
  if (kind == BoxKind::DialogOwnerMark || kind == BoxKind::DialogOwner || kind == BoxKind::UntypedOwner)
    SetTransientOwner(window);
  if (kind == BoxKind::DialogOwnerMark || kind == BoxKind::DialogMark) SetModalState(window);
  return window;
}

Window XClient::Box(const char* title, BoxKind kind, bool wait) {
  const Window window = UnmappedBox(title, kind);
  Map(window, wait);
  return window;
}

void XClient::Map(Window window, bool wait) {
  XMapWindow(display_, window);
  XSync(display_, False);
  if (wait) WaitShown(window);
}

// Shown, and under a window manager also in its client list.
bool XClient::WaitShown(Window window) {
  const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
  const bool managed = ReadWindow(display_, root_, check) != 0;
  return WaitFor([&] {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes) || attributes.map_state != IsViewable) return false;
    return !managed || InClientList(window);
  });
}

bool XClient::InClientList(Window window) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  bool listed = false;
  if (XGetWindowProperty(display_, root_, XInternAtom(display_, "_NET_CLIENT_LIST", False), 0, 4096, False,
                         XA_WINDOW, &type, &format, &items, &after, &data) == Success &&
      type == XA_WINDOW && format == 32)
    for (unsigned long i = 0; i < items; ++i) listed = listed || reinterpret_cast<long*>(data)[i] == long(window);
  if (data) XFree(data);
  return listed;
}

// Withdrawn as toolkits hide a window: unmapped, and the window manager
// told so (fluxbox withdraws nothing on the unmap alone). A managed window
// is withdrawn only once the window manager has taken its WM_STATE away or
// marked it withdrawn (and with that taken the window's _NET_WM_STATE
// away); a client maps it again only after that.
void XClient::Unmap(Window window) {
  const bool managed = Managed(window);
  XWithdrawWindow(display_, window, DefaultScreen(display_));
  XSync(display_, False);
  if (managed) WaitFor([&] { return !Managed(window); });
}

void XClient::ReplaceByPlain(Window window, const char* title) {
  replaced_.insert(window);
  XDestroyWindow(display_, window);
  MakeUnderId(display_, window, [&] { Make(title, 600, 500, 240, 120); });
  XMapWindow(display_, window);
  XFlush(display_);
}

bool XClient::WatchedByAnother(Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display_, window, &attributes) && (attributes.all_event_masks & PropertyChangeMask);
}

void XClient::Destroy(Window window) {
  XDestroyWindow(display_, window);
  XSync(display_, False);
}

void XClient::Focus(Window window) {
  XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
  XWarpPointer(display_, None, window, 0, 0, 0, 0, 10, 10);
  XSync(display_, False);
}

Window XClient::FocusNow() {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
  return focus;
}

bool XClient::WaitForFocus(Window window) {
  return WaitFor([&] { return FocusNow() == window; });
}

bool XClient::GrabKeyboard(Window window) {
  const bool grabbed =
      XGrabKeyboard(display_, window, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
  XSync(display_, False);
  return grabbed;
}

void XClient::UngrabKeyboard() {
  XUngrabKeyboard(display_, CurrentTime);
  XSync(display_, False);
}

void XClient::GrabReturnKey(unsigned modifiers) {
  XGrabKey(display_, returnKey_, modifiers, root_, False, GrabModeAsync, GrabModeAsync);
  XSync(display_, False);
}

void XClient::UngrabReturnKey(unsigned modifiers) {
  XUngrabKey(display_, returnKey_, modifiers, root_);
  XSync(display_, False);
}

void XClient::Drain() {
  XSync(display_, False);
  while (XPending(display_)) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == DestroyNotify && replaced_.erase(event.xdestroywindow.window)) {
      const Window gone = event.xdestroywindow.window;
      keys_.erase(gone);
      sentKeys_.erase(gone);
      returns_.erase(gone);
    }
    if (event.type != KeyPress) continue;
    ++keys_[event.xkey.window];
    if (event.xkey.send_event) ++sentKeys_[event.xkey.window];
    if (event.xkey.keycode == returnKey_) ++returns_[event.xkey.window];
  }
}

int XClient::Returns(Window window) {
  Drain();
  return returns_[window];
}

int XClient::KeyPresses(Window window) {
  Drain();
  return keys_[window];
}

int XClient::SentKeyPresses(Window window) {
  Drain();
  return sentKeys_[window];
}

}  // namespace trevik::test
