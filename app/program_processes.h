#pragma once
// The programs the console starts from its own folder: the companion Vantrel
// (at start-up, and with "/q" at shutdown) and the driver installer in
// "Kitsdir" (waited for at start-up, with "-u" at shutdown).
#include <QString>
#include <QStringList>

namespace trevik {

QString CompanionPath();
QString InstallerPath();
// The Windows folder the driver decisions look at: the profile's
// "Settings/WindowsFolder", empty by default.
QString WindowsFolderSetting();

// Starts the companion in this process's current folder without waiting;
// false when it is missing or does not start.
bool StartCompanion(const QStringList& arguments);
// Start-up: runs the installer in "Kitsdir" and waits for its end; goes on
// at once when it cannot be started.
void RunInstallerAndWait();
// Shutdown: starts the installer with "-u" without waiting.
void StartUninstaller();

}  // namespace trevik
