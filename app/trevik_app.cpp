#include "app/trevik_app.h"

#include <QSettings>

#include "app/core/driver_installer.h"
#include "app/main_frame.h"
#include "app/program_processes.h"
#include "engine/sensor/sensor_plugin.h"
#include "params/file/param_path.h"
#include "params/startup/load_eep_settings.h"
#include "shared/instance/os_build.h"
#include "shared/platform/input_file.h"
#include "shared/platform/message_sink.h"

namespace trevik {
namespace {

// The fingerprint-sensor judge: the built-in one, unless the profile's
// "Settings/SensorChecker" names a plug-in library.
void UseConfiguredSensorChecker() {
  const QString path = QSettings().value("Settings/SensorChecker").toString();
  if (path.isEmpty()) return;
  std::string error;
  if (!UseSensorCheckerPlugin(path.toStdString(), &error))
    ShowMessage("Sensor checker not loaded, the built-in check is used: " + error);
}

// The document of a command-line file: it holds nothing, but the file must
// open as a file (a folder or a pipe does not).
bool CommandLineFileOpens(const std::vector<std::string>& arguments) {
  return arguments.empty() || ProbeInputFile(ResolveParamPath(arguments.front())).Ok();
}

}  // namespace

std::unique_ptr<CMainFrame> CTrevikApp::InitInstance(const std::vector<std::string>& arguments, ConsoleLinks links) {
  if (!StartCompanion({})) ShowMessage(kCompanionMissing);
  if (InstallerRunsAtStart(WindowsFolderSetting().toStdString(), GetOSBuildNumber())) RunInstallerAndWait();
  LoadEepSettings(arguments);
  UseConfiguredSensorChecker();
  if (!CommandLineFileOpens(arguments)) {
    // The frame made for the document goes down at once: its shutdown tells
    // the companion to quit. Nothing was shown, so nothing is saved.
    ShowMessage("Cannot open the file " + arguments.front() + ".");
    CMainFrame::TellCompanionToQuit();
    return nullptr;
  }
  auto frame = std::make_unique<CMainFrame>(std::move(links));
  frame->ActivateFrame();
  return frame;
}

}  // namespace trevik
