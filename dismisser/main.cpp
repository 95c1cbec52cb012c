// Vantrel, the companion of the production console: it watches the
// desktop ten times a second for removal-warning boxes and presses their
// OK, so a pulled disk never waits for the operator. Started without
// arguments it runs; started with "/q" it closes the running copy.
#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <string>
#include <vector>

#include "dismisser/core/warning_rules.h"
#include "dismisser/core/window_system.h"
#include "dismisser/tray_icon.h"
#include "shared/instance/single_instance.h"
#include "shared/instance/unique_name.h"
#include "shared/instance_channel/instance_channel.h"

namespace {
constexpr const char* kInstanceBase = "Vantrel-{5B0C2E91-7A3D-4F10-8C6E-2D9A41B7E305}";
constexpr const char* kTip = "Check Unsafe Removal";
constexpr int kPollMs = 100;
}  // namespace

int main(int argc, char** argv) {
  using namespace trevik;
  const CompanionCommand command = ParseCompanionCommand(std::vector<std::string>(argv + 1, argv + argc));

  std::string error;
  std::unique_ptr<WindowSystem> windows = OpenWindowSystem(error);
  if (!windows) {
    std::fprintf(stderr, "Vantrel: %s; removal warnings are not watched.\n", error.c_str());
    return 1;
  }

  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  const QString instanceName = QString::fromStdString(BuildUniqueObjectName(kInstanceBase, 0));
  if (IsAnotherInstanceRunning(kInstanceBase, 0)) {
    // The running copy shows no window, so a plain second start has
    // nothing to bring forward; it is told all the same.
    InstanceChannel::Send(instanceName, command == CompanionCommand::Quit ? "quit" : "raise");
    return 0;
  }
  // "/q" with no copy running has nothing to close, and starts none.
  if (command == CompanionCommand::Quit) return 0;

  TrayIcon tray(kTip);
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&windows] { DismissWarnings(*windows); });
  InstanceChannel channel(instanceName, [&](const QByteArray& request) {
    if (request != "quit") return;
    tray.Remove();
    poll.stop();
    app.quit();
  });
  poll.start(kPollMs);
  return app.exec();
}
