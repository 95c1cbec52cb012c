#include <QApplication>
#include <QSettings>

#include "app/core/console_links.h"
#include "shared/instance_channel/instance_channel.h"
#include "app/main_frame.h"
#include "app/qt_message_sink.h"
#include "engine/sensor/sensor_plugin.h"
#include "params/startup/load_eep_settings.h"
#include "shared/platform/message_sink.h"
#include "shared/instance/single_instance.h"
#include "shared/instance/unique_name.h"
#include "shared/platform/debug_output.h"

namespace {
constexpr const char* kInstanceBase = "KorvanName-{5B0C2E91-7A3D-4F10-8C6E-2D9A41B7E305}";

// The fingerprint-sensor judge: the built-in one, unless the profile's
// "Settings/SensorChecker" names a plug-in library.
void UseConfiguredSensorChecker() {
  const QString path = QSettings().value("Settings/SensorChecker").toString();
  if (path.isEmpty()) return;
  std::string error;
  if (!trevik::UseSensorCheckerPlugin(path.toStdString(), &error))
    trevik::ShowMessage("Sensor checker not loaded, the built-in check is used: " + error);
}
}  // namespace

int main(int argc, char** argv) {
  using namespace trevik;
  QApplication app(argc, argv);
  QApplication::setOrganizationName("Local AppWizard-Generated Applications");
  QApplication::setApplicationName("Trevik");

  const QString instanceName = QString::fromStdString(BuildUniqueObjectName(kInstanceBase, 0));
  if (IsAnotherInstanceRunning(kInstanceBase, 0)) {
    InstanceChannel::AskFirstCopyToRaise(instanceName);
    return 0;
  }

  // The channel listens from the start, so a second copy is answered even
  // while a start-up message waits for the operator.
  CMainFrame* frame = nullptr;
  InstanceChannel channel(instanceName, [&frame] {
    DebugOutput("Trevik: a second copy asked for the window\n");
    if (frame) frame->Raise();
  });
  InstallQtMessageSink();
  LoadEepSettings(std::vector<std::string>(argv + 1, argv + argc));
  UseConfiguredSensorChecker();
  CMainFrame mainFrame(DefaultConsoleLinks());
  frame = &mainFrame;
  mainFrame.show();
  return app.exec();
}
