// Vantrel, the companion of the production console: it watches the
// desktop ten times a second for removal-warning boxes and presses their
// OK, so a pulled disk never waits for the operator. Started without
// arguments it runs; started with "/q" it closes the running copy.
//
// With VANTREL_TRACE set (to anything but empty or 0), every look and what
// it did to each box is written to the standard error.
#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dismisser/core/warning_rules.h"
#include "dismisser/core/window_system.h"
#include "dismisser/tray_icon.h"
#include "shared/instance/single_instance.h"
#include "shared/instance/unique_name.h"
#include "shared/instance_channel/instance_channel.h"
#include "shared/platform/quit_signals.h"

namespace {
constexpr const char* kInstanceBase = "Vantrel-{5B0C2E91-7A3D-4F10-8C6E-2D9A41B7E305}";
constexpr const char* kTip = "Check Unsafe Removal";
constexpr int kPollMs = 100;

// While it watches, the program ends only when asked to. Qt and Xlib end
// it through exit() when their connection to the X server breaks; then
// the operator is told what that means.
std::atomic<bool> g_watching{false};

void SayWarningsAreNoLongerWatched() {
  if (g_watching)
    std::fputs("Vantrel: the connection to the X display broke; removal warnings are no longer watched.\n", stderr);
}

bool TraceWanted() {
  const char* value = std::getenv("VANTREL_TRACE");
  return value && *value && std::strcmp(value, "0") != 0;
}

void Report(const trevik::LookReport& report, unsigned long long look, bool trace) {
  using trevik::LookEvent;
  const unsigned long long window = report.window;
  switch (report.event) {
    case LookEvent::Pressed:
      if (trace)
        std::fprintf(stderr, "Vantrel: look %llu: window 0x%llx pressed (%d of %d)\n", look, window, report.presses,
                     trevik::kMostPressesPerBox);
      break;
    case LookEvent::HeldBack:
      if (trace)
        std::fprintf(stderr, "Vantrel: look %llu: window 0x%llx held back: another program holds the keyboard\n",
                     look, window);
      break;
    case LookEvent::ReturnTaken:
      if (trace)
        std::fprintf(stderr,
                     "Vantrel: look %llu: window 0x%llx held back: another program has taken the Return key for "
                     "itself (a hot key)\n",
                     look, window);
      break;
    case LookEvent::Vanished:
      if (trace)
        std::fprintf(stderr, "Vantrel: look %llu: window 0x%llx closed or changed before the press\n", look, window);
      break;
    case LookEvent::LeftAlone:
      // Always said: the operator has a box to close by hand.
      std::fprintf(stderr,
                   "Vantrel: a removal warning (window 0x%llx) is still open after %d presses of Return; "
                   "it is left alone until it closes.\n",
                   window, report.presses);
      break;
    case LookEvent::FocusReturned:
      if (trace) std::fprintf(stderr, "Vantrel: look %llu: focus returned to window 0x%llx\n", look, window);
      break;
  }
}

// "/q": the running copy is asked over its local socket, so no X display
// is needed. With no copy running there is nothing to close, and none starts.
// Quiet unless the running copy did not answer, as the console sends it at
// every shutdown.
int CloseTheRunningCopy(int argc, char** argv, const QString& instanceName) {
  QCoreApplication app(argc, argv);
  if (!trevik::IsAnotherInstanceRunning(kInstanceBase, 0)) return 0;
  if (trevik::InstanceChannel::Send(instanceName, "quit")) return 0;
  std::fprintf(stderr, "Vantrel is already running but did not answer the request to close within %u s.\n",
               trevik::kInstanceAnswerWaitMs / 1000);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace trevik;
  const QString instanceName = QString::fromStdString(BuildUniqueObjectName(kInstanceBase, 0));
  if (ParseCompanionCommand(std::vector<std::string>(argv + 1, argv + argc)) == CompanionCommand::Quit)
    return CloseTheRunningCopy(argc, argv, instanceName);

  std::string error;
  std::unique_ptr<WindowSystem> windows = OpenWindowSystem(error);
  if (!windows) {
    std::fprintf(stderr, "Vantrel: %s; removal warnings are not watched.\n", error.c_str());
    return 1;
  }

  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  if (IsAnotherInstanceRunning(kInstanceBase, 0)) {
    // The running copy shows no window, so a plain second start has
    // nothing to bring forward and asks it for nothing.
    std::fputs("Vantrel is already running in this user session; this copy ends.\n", stderr);
    return 0;
  }

  if (const std::string notice = windows->StartNotice(); !notice.empty())
    std::fprintf(stderr, "Vantrel: %s.\n", notice.c_str());
  const bool trace = TraceWanted();
  TrayIcon tray(kTip);
  WarningDismisser dismisser(*windows);
  unsigned long long looks = 0;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    ++looks;
    for (const LookReport& report : dismisser.Look()) Report(report, looks, trace);
    if (trace) std::fprintf(stderr, "Vantrel: look %llu done\n", looks);
  });
  const auto quit = [&] {
    g_watching = false;
    tray.Remove();
    poll.stop();
    app.quit();
  };
  InstanceChannel channel(instanceName, [&](const QByteArray& request) {
    if (request == "quit") quit();
  });
  // TERM, INT and HUP end it as "/q" does: the tray icon goes and the
  // program exits with 0.
  const int signalPipe = InstallQuitSignalPipe();
  std::unique_ptr<QSocketNotifier> signalNotifier;
  if (signalPipe >= 0) {
    signalNotifier = std::make_unique<QSocketNotifier>(signalPipe, QSocketNotifier::Read);
    QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, [&] {
      if (TakeQuitSignal(signalPipe) != 0) quit();
    });
  }
  poll.start(kPollMs);
  g_watching = true;
  std::atexit(SayWarningsAreNoLongerWatched);
  const int result = app.exec();
  g_watching = false;
  return result;
}
