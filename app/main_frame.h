#pragma once
// The main window: menus and keys of the console's commands, the command
// tool bar, the device-information tool bar of check buttons, the status
// bar and the device view. It keeps its placement and tool-bar layout in the
// profile's "Main Frame" section. Device changes reported by the
// device-control library reach the view queued to this thread.
#include <QMainWindow>
#include <QTimer>
#include <optional>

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

  // Loads the saved placement and tool-bar state and shows the window as
  // they say (minimised without activation, maximised or normal). Without a
  // saved rectangle the window grows to show every row, as the screen allows.
  void ActivateFrame();
  // Writes the placement and tool-bar state (done when the window closes).
  void SavePlacement() const;
  // Starts the companion with "/q", which ends its running copy.
  static void TellCompanionToQuit();

  CTrevikView* View() const { return view_; }
  // Sets the document title anew. It lists the parameter files the program
  // started with, also after the settings sheet loaded another one.
  void ResetDocumentTitle() { setWindowTitle(documentTitle_); }
  // Asks the view to rescan on this window's thread (safe from any thread);
  // notifications that find a rescan queued are merged into it.
  void PostDeviceChange();
  // Brings the window to the front (a second copy asked for it).
  void Raise();
  QAction* Action(const QString& name) const;
  QToolBar* CommandBar() const { return commandBar_; }
  QToolBar* DeviceInfoBar() const { return deviceInfoBar_; }
  // Enables the tool buttons as the run-control flags allow.
  void UpdateCommandUi();

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // No menu of bars on a right click: it would take the second click of
  // the hidden gesture.
  QMenu* createPopupMenu() override { return nullptr; }

 private:
  // Makes the shown window tall enough for every row of the list, up to
  // `maxHeight`.
  void GrowToShowEveryRow(int maxHeight);
  void BuildMenus();
  void BuildCommandBar();
  void BuildDeviceInfoBar();
  void BuildStatusBar();
  void ShowLockIndicators();
  // The message pane's text while no status text is shown: "Ready", or
  // that the ports are being identified.
  QString IdleMessage() const;
  void ShowIdleMessage();
  void SyncChecks();
  void ListenForDeviceChanges(bool on);
  void WatchBar(QToolBar* bar);
  QAction* AddCommand(QMenu* menu, const QString& name, const QString& text, const QKeySequence& key,
                      std::function<void()> handler);

  CTrevikView* view_;
  const QString documentTitle_;
  QToolBar* commandBar_ = nullptr;
  QToolBar* deviceInfoBar_ = nullptr;
  QActionGroup* maxDevices_ = nullptr;
  QActionGroup* textSizes_ = nullptr;
  QTimer commandUiTimer_;
  bool destroyed_ = false;
};

// The document title: the four parameter files in use, in the order Qd421,
// Qd426, Qd427, JQM-UFD.
QString DocumentTitle();

// "Rectangle" of the saved placement: left, top, right and bottom as
// "%04d %04d %04d %04d"; read back as four numbers separated by blanks.
QString FormatPlacementRectangle(const QRect& rect);
std::optional<QRect> ParsePlacementRectangle(const QString& text);

}  // namespace trevik
