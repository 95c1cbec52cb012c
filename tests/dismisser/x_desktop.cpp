#include "tests/dismisser/x_desktop.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace trevik::test {
namespace {

using namespace std::chrono_literals;

// Starts the program of `arguments`, told to end (SIGTERM) when this
// process does, however it ends: a test that fails, crashes or is killed
// for its time leaves no server behind.
int Spawn(const std::vector<std::string>& arguments, const std::string& display, int displayFd) {
  std::vector<std::string> words = {"setpriv", "--pdeathsig", "TERM", "--"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> variables;
  for (char** variable = environ; *variable; ++variable)
    if (std::strncmp(*variable, "DISPLAY=", 8) != 0) variables.emplace_back(*variable);
  if (!display.empty()) variables.push_back("DISPLAY=" + display);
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

void End(int& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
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
  if (!options.windowManager) return;

  windowManager_ = Spawn({"openbox", "--sm-disable"}, display_, -1);
  Display* display = XOpenDisplay(display_.c_str());
  const Atom check = display ? XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False) : 0;
  bool running = display && windowManager_ && WaitFor([&] {
    const Window named = ReadWindow(display, DefaultRootWindow(display), check);
    return named != 0 && ReadWindow(display, named, check) == named;
  });
  // The check window comes before openbox manages new windows: a probe
  // window that it puts into a frame shows that it does. A probe mapped
  // before that stays where it is, and openbox drops a map request that
  // comes while it starts: after a while such a probe is dropped and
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
    error_ = "openbox did not start";
    display_.clear();
    End(windowManager_);
    End(server_);
  }
}

XServer::~XServer() {
  End(windowManager_);
  End(server_);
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

bool XClient::HasAtom(Window window, const char* property, const char* value) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(display_, window, XInternAtom(display_, property, False), 0, 64, False, XA_ATOM, &type,
                         &format, &items, &after, &data) == Success &&
      type == XA_ATOM && format == 32) {
    const Atom wanted = XInternAtom(display_, value, False);
    for (unsigned long i = 0; i < items; ++i) found = found || reinterpret_cast<long*>(data)[i] == long(wanted);
  }
  if (data) XFree(data);
  return found;
}

bool XClient::Managed(Window window) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(display_, window, XInternAtom(display_, "WM_STATE", False), 0, 0, False, AnyPropertyType, &type,
                     &format, &items, &after, &data);
  if (data) XFree(data);
  return type != None;
}

void XClient::SetWindowType(Window window, const char* type) {
  const Atom value = XInternAtom(display_, type, False);
  XChangeProperty(display_, window, XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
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

// A window that a window manager manages asks it for the state, and the
// window manager writes the property; any other sets it itself.
void XClient::MakeModalDialog(Window window) {
  SetWindowType(window);
  SetTransientOwner(window);
  if (!Managed(window)) {
    SetModalState(window);
    XSync(display_, False);
    return;
  }
  const Atom state = XInternAtom(display_, "_NET_WM_STATE", False);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = state;
  event.xclient.format = 32;
  event.xclient.data.l[0] = 1;  // add
  event.xclient.data.l[1] = static_cast<long>(XInternAtom(display_, "_NET_WM_STATE_MODAL", False));
  event.xclient.data.l[3] = 1;  // from an application
  XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XSync(display_, False);
  WaitFor([&] { return HasAtom(window, "_NET_WM_STATE", "_NET_WM_STATE_MODAL"); });
}

// Never mapped yet, so no window manager manages it, whatever a window that
// had its id left behind.
Window XClient::UnmappedBox(const char* title, bool modal) {
  const Window window = Make(title, 600, 500, 240, 120);
  SetWindowType(window);
  if (modal) {
    SetTransientOwner(window);
    SetModalState(window);
  }
  return window;
}

Window XClient::Box(const char* title, bool modal, bool wait) {
  const Window window = UnmappedBox(title, modal);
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

// A managed window is withdrawn only once the window manager has taken its
// WM_STATE away (and with it the window's _NET_WM_STATE); a client maps it
// again only after that.
void XClient::Unmap(Window window) {
  const bool managed = Managed(window);
  XUnmapWindow(display_, window);
  XSync(display_, False);
  if (managed) WaitFor([&] { return !Managed(window); });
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

void XClient::Drain() {
  XSync(display_, False);
  while (XPending(display_)) {
    XEvent event;
    XNextEvent(display_, &event);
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
