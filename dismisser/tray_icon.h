#pragma once
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>

namespace trevik {

// Vantrel's icon in the notification area. Many X11 desktops (and Xvfb)
// have no tray: the icon is then added as soon as one appears, and again
// whenever the tray comes back after it went away. The dismisser runs
// whether or not the icon is shown.
class TrayIcon : public QObject {
  Q_OBJECT
 public:
  explicit TrayIcon(const QString& tip, QObject* parent = nullptr);
  // Takes the icon out of the tray for good; a second call does nothing.
  void Remove();

 private:
  void Follow();

  QSystemTrayIcon icon_;
  QTimer retry_;
  bool trayWasThere_ = false;
};

}  // namespace trevik
