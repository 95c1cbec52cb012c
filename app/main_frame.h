#pragma once
// The main window: menus and keys of the console's commands, the
// device-information tool bar, the status bar and the device view. Device
// changes reported by the device-control library reach the view queued to
// this thread.
#include <QMainWindow>

#include "app/core/console_links.h"

class QAction;
class QActionGroup;
class QToolBar;

namespace trevik {

class CTrevikView;

class CMainFrame : public QMainWindow {
  Q_OBJECT
 public:
  explicit CMainFrame(ConsoleLinks links, QWidget* parent = nullptr);
  ~CMainFrame() override;

  CTrevikView* View() const { return view_; }
  // Asks the view to rescan on this window's thread (safe from any thread).
  void PostDeviceChange();
  // Brings the window to the front (a second copy asked for it).
  void Raise();
  QAction* Action(const QString& name) const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus();
  void BuildToolBar();
  void SyncChecks();
  void ListenForDeviceChanges(bool on);
  QAction* AddCommand(QMenu* menu, const QString& name, const QString& text, const QKeySequence& key,
                      std::function<void()> handler);

  CTrevikView* view_;
  QToolBar* deviceInfoBar_ = nullptr;
  QActionGroup* maxDevices_ = nullptr;
  QActionGroup* textSizes_ = nullptr;
  bool destroyed_ = false;
};

// The document title: the four parameter files in use.
QString DocumentTitle();

}  // namespace trevik
