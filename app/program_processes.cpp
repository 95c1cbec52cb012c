/*
 * Builds the companion's and the installer's paths from the program folder and starts them. The
 * companion and the uninstall run detached in the current folder; the start-up installer runs in
 * "Kitsdir" with its output forwarded, and is waited for.
 */
#include "app/program_processes.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>

#include "shared/platform/program_folder.h"

namespace trevik {
namespace {

QString ProgramFolderPath() { return QString::fromStdString(ProgramFolder()); }

bool StartDetached(const QString& program, const QStringList& arguments) {
  // A missing file, or a folder of that name, gives false without any start being tried.
  if (!QFileInfo(program).isFile()) return false;
  return QProcess::startDetached(program, arguments, QDir::currentPath());
}

}  // namespace

QString CompanionPath() { return ProgramFolderPath() + "/vantrel"; }

QString InstallerPath() { return ProgramFolderPath() + "/Kitsdir/Qenset"; }

QString WindowsFolderSetting() { return QSettings().value("Settings/WindowsFolder").toString(); }

bool StartCompanion(const QStringList& arguments) { return StartDetached(CompanionPath(), arguments); }

void RunInstallerAndWait() {
  QProcess installer;
  installer.setWorkingDirectory(ProgramFolderPath() + "/Kitsdir");
  installer.setProcessChannelMode(QProcess::ForwardedChannels);
  installer.start(InstallerPath(), {});
  if (installer.waitForStarted(-1)) installer.waitForFinished(-1);
}

void StartUninstaller() { StartDetached(InstallerPath(), {"-u"}); }

}  // namespace trevik
