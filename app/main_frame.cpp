/*
 * Builds the main window around the central view: menus, the command bar, the device-information
 * bar and the status bar. Commands become QActions with object names, and later code finds them by
 * name through Action. A 250 ms timer and the view's signals keep enabled states, check marks and
 * lock panes in step with global flags and settings. Library device-change callbacks are turned
 * into one queued rescan. Window placement goes to and comes back from QSettings, and closeEvent
 * runs the shutdown, after which the destructor does nothing.
 */
#include "app/main_frame.h"

#include <dlfcn.h>

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include "app/about_dialog.h"
#include "app/column_tree_ctrl.h"
#include "app/keyboard_locks.h"
#include "app/program_processes.h"
#include "app/tool_bar_images.h"
#include "app/trevik_view.h"
#include "devlink/devlnk_api.h"
#include "devlink/emulator/emulator_control.h"
#include "params/device_param_record.h"
#include "shared/instance/os_build.h"

namespace trevik {
namespace {

constexpr const char* kPlacementSection = "Main Frame";
constexpr const char* kIdleMessage = "Ready";
constexpr const char* kIdentifyingMessage = "Identifying the ports, please wait...";

// The frame arrives back through the context pointer given at registration, so registration must
// be withdrawn before the frame goes; closeEvent and the destructor do that.
void DeviceChanged(void* context) { static_cast<CMainFrame*>(context)->PostDeviceChange(); }

using SetCallbackFn = void (*)(DevLnkEmuDeviceChangeFn, void*);

// The registration function is looked up by name in the bound library on every call; it is null
// when no library is loaded or the symbol is absent, and then device changes go unheard.
SetCallbackFn DeviceChangeRegistrar() {
  return g_devLnk.module ? reinterpret_cast<SetCallbackFn>(dlsym(g_devLnk.module, "DEVLNK_EmuSetDeviceChangeCallback"))
                         : nullptr;
}

// The command bar's buttons: name, status text, image label and colour.
struct CommandButton {
  const char* name;
  const char* statusText;
  const char* label;
  QRgb plate;
};
// Index i here pairs with commands[i] in BuildCommandBar; reordering one list without the other
// binds buttons to the wrong handlers.
constexpr CommandButton kCommandButtons[] = {
    {"toolStart", "Start", "Start", 0x2e8b57},
    {"toolStop", "Stop", "Stop", 0xc0392b},
    {"toolSetting", "Setting", "Setting", 0x5d6d7e},
    {"toolEnumerate", "Enumerate Ports", "Ports", 0x2874a6},
    {"toolRefresh", "Refresh", "Refresh", 0x1f8a9e},
    {"toolErase", "Erase All Disk", "Erase", 0xca6f1e},
    {"toolEject", "Eject", "Eject", 0x7d3c98},
    {"toolLedTest", "LED Test", "LED", 0xb7950b},
    {"toolQuickTest", "Quick Test", "Quick", 0x239b56},
    {"toolRestore", "Restore", "Restore", 0x884ea0},
    {"toolScanBlock", "Scan Flash Block", "Scan", 0x2e4053},
};

// The device-information bar: column buttons first, then Hide and Specific.
constexpr const char* kColumnStatusTexts[OPTIONAL_COLUMNS] = {
    "Device Capacity",      "Device Vendor ID, Product ID", "Device Inquiry Information", "Device Serial Number",
    "Device Write Protect", "Device Flash Number & ID",     "Device Operating Mode"};
// Indexed by OptionalColumn, like kColumnStatusTexts, so both must follow the enum's order.
constexpr const char* kColumnLabels[OPTIONAL_COLUMNS] = {"CAP", "VID/PID", "INQ", "S/N", "W/P", "FLASH", "MODE"};

}  // namespace

// Built once into documentTitle_ when the frame is constructed, from the four paths as they stand
// at that moment.
QString DocumentTitle() {
  return QString("Qd421 : %1; Qd426 : %2; Qd427 : %3; JQM-UFD : %4")
      .arg(QString::fromStdString(g_eepPath421), QString::fromStdString(g_eepPath426),
           QString::fromStdString(g_eepPath427), QString::fromStdString(g_eepPathJQMUFD));
}

// Writes left, top, right and bottom, where right is left + width and bottom is top + height: a
// 1100x820 window at (10, 20) gives "0010 0020 1110 0840".
QString FormatPlacementRectangle(const QRect& rect) {
  return QString::asprintf("%04d %04d %04d %04d", rect.left(), rect.top(), rect.left() + rect.width(),
                           rect.top() + rect.height());
}

// Reads the FormatPlacementRectangle text back. It needs exactly four integers and a right edge
// beyond the left and a bottom beyond the top, else nullopt; "0010 0020 1110 0840" gives 1100x820
// at (10, 20).
std::optional<QRect> ParsePlacementRectangle(const QString& text) {
  const QStringList words = text.split(' ', Qt::SkipEmptyParts);
  if (words.size() != 4) return std::nullopt;
  int values[4];
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    values[i] = words[i].toInt(&ok);
    if (!ok) return std::nullopt;
  }
  if (values[2] <= values[0] || values[3] <= values[1]) return std::nullopt;
  return QRect(values[0], values[1], values[2] - values[0], values[3] - values[1]);
}

// The rectangle is shrunk to the screen's size first, so moving the left and top edges in
// afterwards cannot push the right or bottom edge out again. With a 1920-wide screen, 700 wide at
// x = 1500 moves to x = 1220.
QRect ClampToScreen(const QRect& rect, const QRect& screen) {
  QRect r(rect.topLeft(), rect.size().boundedTo(screen.size()));
  if (r.right() > screen.right()) r.moveRight(screen.right());
  if (r.bottom() > screen.bottom()) r.moveBottom(screen.bottom());
  if (r.left() < screen.left()) r.moveLeft(screen.left());
  if (r.top() < screen.top()) r.moveTop(screen.top());
  return r;
}

// The order matters. The view must exist before the bars, whose handlers bind to view_->Core(),
// and BuildMenus must precede BuildDeviceInfoBar, which reuses the "about" action.
CMainFrame::CMainFrame(ConsoleLinks links, QWidget* parent)
    : QMainWindow(parent),
      view_(new CTrevikView(std::move(links), this)),
      documentTitle_(DocumentTitle() + " - Trevik") {
  ResetDocumentTitle();
  setObjectName("Trevik");
  setCentralWidget(view_);
  BuildMenus();
  BuildCommandBar();
  BuildDeviceInfoBar();
  BuildStatusBar();
  menuBar()->installEventFilter(this);
  statusBar()->installEventFilter(this);
  // Device changes are heard from the binding of the library on, before the
  // first identification: a disk plugged while it runs is shown after it.
  connect(view_, &CTrevikView::libraryBound, this, [this] { ListenForDeviceChanges(true); });
  // Commands given while the ports are identified wait for its end: the
  // operator sees why nothing happens yet.
  connect(view_, &CTrevikView::identifyingChanged, this, &CMainFrame::ShowIdleMessage);
  // The view starts only after the connections above, so a libraryBound or identifyingChanged
  // signal raised during start-up is not lost.
  view_->OnInitialUpdate();
  // This needs the action groups and column actions that the Build calls created.
  SyncChecks();
  connect(view_, &CTrevikView::viewSettingsChanged, this, &CMainFrame::SyncChecks);
  resize(1100, 820);
  // The tool buttons follow the run-control flags, as often as an idle
  // frame would look at them.
  commandUiTimer_.setInterval(250);
  connect(&commandUiTimer_, &QTimer::timeout, this, [this] {
    UpdateCommandUi();
    ShowLockIndicators();
  });
  commandUiTimer_.start();
  UpdateCommandUi();
  ShowLockIndicators();
}

// When closeEvent has already shut the view down, the destructor skips it, so OnDestroy runs once.
CMainFrame::~CMainFrame() {
  if (!destroyed_) {
    ListenForDeviceChanges(false);
    view_->OnDestroy();
  }
}

// Passing null for both the callback and the context withdraws the registration.
void CMainFrame::ListenForDeviceChanges(bool on) {
  if (SetCallbackFn set = DeviceChangeRegistrar()) set(on ? DeviceChanged : nullptr, on ? this : nullptr);
}

void CMainFrame::PostDeviceChange() {
  // A burst of notifications costs one rescan: only the first one that finds
  // no rescan queued queues one.
  if (!view_->Core().NoteDeviceChange()) return;
  // The rescan runs later from the event loop on the view, not inside the notification; the lambda
  // holds the view, not the frame.
  QMetaObject::invokeMethod(view_, [view = view_] { view->OnDeviceChange(); }, Qt::QueuedConnection);
}

void CMainFrame::Raise() {
  // Restored as the system restores an iconic window: a window minimised
  // from the maximised state comes back maximised.
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  // The window is shown in case it is hidden, then brought on top and given the focus.
  show();
  raise();
  activateWindow();
}

QAction* CMainFrame::Action(const QString& name) const { return findChild<QAction*>(name); }

// The action runs its handler and then refreshes the command states at once, without waiting for
// the timer. A key becomes a window-wide QShortcut that triggers the action, so the menu text
// shows the key only as text. Actions made without a menu can still be found by name.
QAction* CMainFrame::AddCommand(QMenu* menu, const QString& name, const QString& text, const QKeySequence& key,
                                std::function<void()> handler) {
  auto* action = new QAction(text, this);
  action->setObjectName(name);
  connect(action, &QAction::triggered, this, [this, handler] {
    handler();
    UpdateCommandUi();
  });
  if (menu) menu->addAction(action);
  if (!key.isEmpty()) {
    auto* shortcut = new QShortcut(key, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, action, &QAction::trigger);
  }
  return action;
}

void CMainFrame::BuildMenus() {
  ConsoleCore& core = view_->Core();
  QMenu* setting = menuBar()->addMenu("&Setting");
  AddCommand(setting, "start", "Start\t[Space]", Qt::Key_Space, [&core] { core.OnStart(); });
  AddCommand(setting, "setting", "Setting\t[F1]", Qt::Key_F1, [&core] { core.OnSetting(); });
  AddCommand(setting, "enumerate", "Enumerate Ports\t[F3]", Qt::Key_F3, [&core] { core.OnEnumeratePorts(); });
  AddCommand(setting, "refresh", "Refresh\t[F5]", Qt::Key_F5, [&core] { core.OnRefresh(); });
  AddCommand(setting, "erase", "Erase\t[F7]", Qt::Key_F7, [&core] { core.OnErase(); });
  AddCommand(setting, "eject", "Eject\t[F8]", Qt::Key_F8, [&core] { core.OnEject(); });
  // LED Test and Scan Block get no key here; BuildCommandBar binds F9 and F12 to the bar's
  // buttons.
  AddCommand(setting, "ledTest", "LED Test\t[F9]", {}, [&core] { core.OnLedTest(); });
  AddCommand(setting, "quickTest", "Quick Test\t[F10]", Qt::Key_F10, [&core] { core.OnQuickTest(); });
  AddCommand(setting, "restore", "Restore\t[F11]", Qt::Key_F11, [&core] { core.OnRestore(); });
  AddCommand(setting, "scanBlock", "Scan Block\t[F12]", {}, [&core] { core.OnScanBlock(); });
  AddCommand(setting, "stop", "Stop Running\t[Esc]", Qt::Key_Escape, [&core] { core.OnStopRunning(); });
  setting->addSeparator();
  AddCommand(setting, "exit", "E&xit\t[Ctrl+X]", QKeySequence(Qt::CTRL | Qt::Key_X), [this] { close(); });

  QMenu* viewMenu = menuBar()->addMenu("&View");
  QMenu* maxMenu = viewMenu->addMenu("Maximum Devices List");
  maxDevices_ = new QActionGroup(this);
  // Codes 1-4 become actions max4 to max16 labelled "4" to "16"; SyncChecks compares that label
  // with the row count, so it must stay a plain number.
  for (int code = 1; code <= 4; ++code) {
    QAction* a = AddCommand(maxMenu, QString("max%1").arg(4 * code), QString::number(4 * code), {},
                            [this, code] { view_->OnMaxDevices(static_cast<uint8_t>(code)); SyncChecks(); });
    a->setCheckable(true);
    maxDevices_->addAction(a);
  }
  // "DeviceInfo" shows and hides the first bar, the command bar.
  QAction* deviceInfo = AddCommand(viewMenu, "deviceInfo", "D&eviceInfo\tCtrl+E", QKeySequence(Qt::CTRL | Qt::Key_E),
                                   [this] { commandBar_->setVisible(!commandBar_->isVisible()); });
  deviceInfo->setCheckable(true);
  deviceInfo->setChecked(true);
  QAction* bar = AddCommand(viewMenu, "statusBar", "&Status Bar\tCtrl+S", QKeySequence(Qt::CTRL | Qt::Key_S),
                            [this] { statusBar()->setVisible(!statusBar()->isVisible()); });
  bar->setCheckable(true);
  bar->setChecked(true);
  AddCommand(viewMenu, "viewLog", "View Log", {}, [this] { view_->OnViewLog(); });
  QMenu* sizeMenu = viewMenu->addMenu("Text Size");
  textSizes_ = new QActionGroup(this);
  // The label is the height itself, text14 to text48, and SyncChecks compares it with
  // FontHeightOf.
  for (int code = 1; code <= 6; ++code) {
    QAction* a = AddCommand(sizeMenu, QString("text%1").arg(kFontHeights[code - 1]),
                            QString::number(kFontHeights[code - 1]), {}, [this, code] { view_->OnTextSize(code); });
    a->setCheckable(true);
    textSizes_->addAction(a);
  }

  QMenu* driver = menuBar()->addMenu("&Driver");
  // Only the setting flips here. The checkable action toggles its own mark, and SyncChecks sets
  // the mark from the setting.
  QAction* uninstall = AddCommand(driver, "uninstallDriver", "Uinstall Driver", {}, [] {
    g_viewSettings.driverUninstall = g_viewSettings.driverUninstall ? 0 : 1;
  });
  uninstall->setCheckable(true);

  QMenu* help = menuBar()->addMenu("&Help");
  AddCommand(help, "about", "&About Trevik...", {}, [this] {
    CAboutDlg about(this);
    about.exec();
  });
}

void CMainFrame::WatchBar(QToolBar* bar) {
  // Buttons show their status text in the status bar, no tool tip; a right
  // double click on a bar is the hidden gesture.
  bar->installEventFilter(this);
  for (QToolButton* button : bar->findChildren<QToolButton*>()) button->installEventFilter(this);
}

void CMainFrame::BuildCommandBar() {
  commandBar_ = addToolBar("Commands");
  commandBar_->setObjectName("commandBar");
  commandBar_->setIconSize(QSize(64, 32));
  ConsoleCore& core = view_->Core();
  // Same order as kCommandButtons, so commands[i] is the handler of button i.
  const std::function<void()> commands[] = {
      [&core] { core.OnStart(); },     [&core] { core.OnStopRunning(); }, [&core] { core.OnSetting(); },
      [&core] { core.OnEnumeratePorts(); }, [&core] { core.OnRefresh(); }, [&core] { core.OnErase(); },
      [&core] { core.OnEject(); },     [&core] { core.OnLedTest(); },     [&core] { core.OnQuickTest(); },
      [&core] { core.OnRestore(); },   [&core] { core.OnScanBlock(); }};
  for (size_t i = 0; i < std::size(kCommandButtons); ++i) {
    const CommandButton& b = kCommandButtons[i];
    // Bar buttons get no menu and no key; their status text shows in the status bar.
    QAction* a = AddCommand(nullptr, b.name, b.statusText, {}, commands[i]);
    a->setIcon(CommandButtonImage(b.label, QColor(b.plate)));
    a->setStatusTip(b.statusText);
    commandBar_->addAction(a);
  }
  // F9 and F12 are the bar's LED Test and Scan Block buttons. F11 is the
  // menu's Restore, held back like Erase, since the bar's Restore button
  // stays disabled.
  for (auto [key, name] : {std::pair{Qt::Key_F9, "toolLedTest"}, std::pair{Qt::Key_F12, "toolScanBlock"}}) {
    auto* shortcut = new QShortcut(key, this);
    // Action(name) finds the action made in the loop above by its object name, so the names here
    // must match kCommandButtons.
    connect(shortcut, &QShortcut::activated, Action(name), &QAction::trigger);
  }
  WatchBar(commandBar_);
}

void CMainFrame::BuildDeviceInfoBar() {
  addToolBarBreak();  // the device-information bar gets a row of its own
  deviceInfoBar_ = addToolBar("DeviceInfo");
  deviceInfoBar_->setObjectName("deviceInfoBar");
  deviceInfoBar_->setIconSize(QSize(48, 15));
  // A separator goes between buttons but not before the first.
  auto addButton = [this](QAction* a, const QString& label) {
    if (!deviceInfoBar_->actions().isEmpty()) deviceInfoBar_->addSeparator();
    a->setIcon(InfoButtonImage(label));
    deviceInfoBar_->addAction(a);
  };
  for (int c = 0; c < OPTIONAL_COLUMNS; ++c) {
    auto* a = new QAction(ColumnInfo(c).title, this);
    a->setObjectName(QString("column%1").arg(c));
    a->setCheckable(true);
    a->setStatusTip(kColumnStatusTexts[c]);
    connect(a, &QAction::toggled, this, [this, c](bool on) {
      // Acting only when the wanted state differs keeps a toggle that already matches the list
      // from calling OnColumn.
      if (on != view_->Core().Columns().IsShown(c)) view_->OnColumn(c, on);
    });
    addButton(a, kColumnLabels[c]);
  }
  auto* hide = new QAction("Hide Analysis", this);
  hide->setObjectName("hideAnalysis");
  hide->setCheckable(true);
  hide->setStatusTip("Hide Flash Analysis Result Dialog");
  // Both the run flag and the saved setting follow the button; SyncChecks sets the check back from
  // the flag.
  connect(hide, &QAction::toggled, this, [](bool on) {
    g_hideFlashAnalysis = on ? 1 : 0;
    g_viewSettings.hideInfo = on ? 1 : 0;
  });
  addButton(hide, "HIDE");
  auto* specific = new QAction("Specific", this);
  specific->setObjectName("specific");
  specific->setCheckable(true);
  specific->setStatusTip("Enable / Disable ( Erase, Restore, ScanBlk ) Specific Functions");
  // Releasing Specific also withdraws any Erase unlock. Pressing it enables nothing until the
  // right-double-click gesture.
  connect(specific, &QAction::toggled, this, [this](bool on) {
    g_specificButton = on ? 1 : 0;
    if (!on) g_specificEnabled = 0;
    UpdateCommandUi();
  });
  addButton(specific, "FUNC");
  // This is the Help menu's action reused as a bar button.
  QAction* about = Action("about");
  about->setStatusTip("About Trevik");
  addButton(about, "ABOUT");
  WatchBar(deviceInfoBar_);
}

void CMainFrame::BuildStatusBar() {
  // The message pane, then Caps Lock, Num Lock and Scroll Lock: each shows
  // its name while its lock is on.
  ShowIdleMessage();
  for (auto [name, text] : {std::pair{"capsLock", "CAP"}, std::pair{"numLock", "NUM"}, std::pair{"scrollLock", "SCRL"}}) {
    auto* pane = new QLabel(statusBar());
    pane->setObjectName(name);
    pane->setAlignment(Qt::AlignCenter);
    pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(text) + 12);
    // ShowLockIndicators shows this text while the lock is on and clears it while it is off.
    pane->setProperty("lockName", QString(text));
    statusBar()->addPermanentWidget(pane);
  }
}

QString CMainFrame::IdleMessage() const { return view_->Core().Identifying() ? kIdentifyingMessage : kIdleMessage; }

void CMainFrame::ShowIdleMessage() {
  // A status text shown meanwhile (a button under the pointer) stays; the
  // idle text comes back when it goes.
  const QString shown = statusBar()->currentMessage();
  if (shown.isEmpty() || shown == kIdleMessage || shown == kIdentifyingMessage) statusBar()->showMessage(IdleMessage());
}

void CMainFrame::ShowLockIndicators() {
  // With no X display every lock pane stays blank.
  const KeyboardLocks locks = ReadKeyboardLocks().value_or(KeyboardLocks{});
  for (auto [name, on] : {std::pair{"capsLock", locks.caps}, std::pair{"numLock", locks.num},
                          std::pair{"scrollLock", locks.scroll}}) {
    // The panes are found by the object names BuildStatusBar gave them, so this must not run
    // before it.
    QLabel* pane = statusBar()->findChild<QLabel*>(name);
    pane->setText(on ? pane->property("lockName").toString() : QString());
  }
}

// Restore is always disabled and Scan Block always enabled. Enumerate waits for the gesture, and
// Erase needs Specific with the gesture.
void CMainFrame::UpdateCommandUi() {
  Action("toolEnumerate")->setEnabled(g_enumerateEnabled != 0);
  Action("toolErase")->setEnabled(g_specificEnabled != 0);
  Action("toolRestore")->setEnabled(false);
  Action("toolScanBlock")->setEnabled(true);
}

void CMainFrame::SyncChecks() {
  const ViewSettings& s = g_viewSettings;
  const int rows = view_->Core().RowCount();
  // The mark goes by the effective row count, so code 0 (4 rows) checks "4".
  for (QAction* a : maxDevices_->actions()) a->setChecked(a->text().toInt() == rows);
  // The effective height is used, so a code of 0 checks the size the OS build chose.
  const int shownHeight = FontHeightOf(s.fontSizeCode, GetOSBuildNumber());
  for (QAction* a : textSizes_->actions()) a->setChecked(a->text().toInt() == shownHeight);
  for (int c = 0; c < OPTIONAL_COLUMNS; ++c) {
    QAction* a = Action(QString("column%1").arg(c));
    // Blocking the signal stops the toggled handler from calling OnColumn while the state is only
    // being mirrored.
    QSignalBlocker block(a);
    a->setChecked(view_->Core().Columns().IsShown(c));
  }
  Action("hideAnalysis")->setChecked(g_hideFlashAnalysis != 0);
  Action("uninstallDriver")->setChecked(s.driverUninstall != 0);
}

// Places and shows the window in one step. A saved rectangle is clamped to the screen. Without
// one, the created size is fitted and then grown to show the rows.
void CMainFrame::ActivateFrame() {
  QSettings settings;
  settings.beginGroup(kPlacementSection);
  // The saved rectangle lies on the screen, the window's frame too as far as
  // it is known; without one the window as created is made to fit it.
  const QMargins frame(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                       frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Taking the frame margins off the available area keeps the whole frame, not just the client
  // area, on the screen.
  const QRect available = screen ? screen->availableGeometry() - frame : QRect();
  // Before the first show the frame may not be known (null margins), and then the likely frame
  // size is reserved instead.
  const QSize room = available.size() - (frame.isNull() ? LikelyFrameSize() : QSize());
  const std::optional<QRect> rect = ParsePlacementRectangle(settings.value("Rectangle").toString());
  if (rect)
    setGeometry(screen ? ClampToScreen(*rect, available) : *rect);
  else if (screen)
    resize(size().boundedTo(room));
  const bool iconized = settings.value("Iconized", 0).toInt() != 0;
  const bool maximized = settings.value("Maximized", 0).toInt() != 0;
  const QByteArray bars = settings.value("BarState").toByteArray();
  settings.endGroup();
  // The toolbar layout is restored only when one was saved.
  if (!bars.isEmpty()) restoreState(bars);
  if (iconized) {
    // Minimised without taking the focus; restores maximised when it was.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Maximized is kept in the state so that restoring the minimised window brings it back
    // maximised.
    setWindowState(Qt::WindowMinimized | (maximized ? Qt::WindowMaximized : Qt::WindowNoState));
    show();
    setAttribute(Qt::WA_ShowWithoutActivating, false);
  } else if (maximized) {
    showMaximized();
  } else {
    show();
    // Only when there was no saved rectangle, since a saved size is what the operator chose.
    if (!rect && screen) GrowToShowEveryRow(room.height());
  }
}

void CMainFrame::GrowToShowEveryRow(int maxHeight) {
  const CColumnTreeCtrl* list = view_->List();
  const int rows = list->topLevelItemCount();
  if (rows == 0) return;
  // For example, 16 rows of 24 px need 384 px; a 300 px viewport is 84 short.
  const int missing = rows * list->sizeHintForRow(0) - list->viewport()->height();
  // The window grows by the shortfall but never shrinks, and it goes no taller than maxHeight
  // unless it already is.
  if (missing > 0) resize(width(), std::min(height() + missing, std::max(height(), maxHeight)));
}

QSize CMainFrame::LikelyFrameSize() const {
  // A frame not known yet: room for the borders and a title bar.
  const int border = 8;
  return QSize(2 * border, 2 * border + style()->pixelMetric(QStyle::PM_TitleBarHeight));
}

void CMainFrame::SavePlacement() const {
  QSettings settings;
  settings.beginGroup(kPlacementSection);
  // normalGeometry keeps the restored rectangle of a maximised or minimised window; while it is
  // invalid the current geometry is saved.
  const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
  settings.setValue("Rectangle", FormatPlacementRectangle(normal));
  const Qt::WindowStates state = windowState();
  settings.setValue("Iconized", state & Qt::WindowMinimized ? 1 : 0);
  settings.setValue("Maximized", state & Qt::WindowMaximized ? 1 : 0);
  settings.setValue("BarState", saveState());
  settings.endGroup();
}

void CMainFrame::TellCompanionToQuit() { StartCompanion({"/q"}); }

bool CMainFrame::event(QEvent* event) {
  // The idle text comes back whenever no status text is shown (a menu or a
  // button left).
  if (event->type() == QEvent::StatusTip && static_cast<QStatusTipEvent*>(event)->tip().isEmpty()) {
    statusBar()->showMessage(IdleMessage());
    return true;
  }
  return QMainWindow::event(event);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
  // Only tool buttons lose their tool tips; other watched objects still get them.
  if (event->type() == QEvent::ToolTip && qobject_cast<QToolButton*>(watched)) return true;
  // The hidden gesture: a right double click on the frame's bars unlocks
  // Enumerate Ports once, and Erase and Restore while "Specific" is down.
  if (event->type() == QEvent::MouseButtonDblClick &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    // Nothing here resets the Enumerate unlock, so it lasts until other code clears it. The Erase
    // unlock follows Specific as it is at the moment of the gesture.
    g_enumerateEnabled = 1;
    g_specificEnabled = g_specificButton ? 1 : 0;
    UpdateCommandUi();
  }
  // The double click is passed on, not consumed.
  return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // Shutdown: the companion is told to quit, the placement saved, then the
  // view stops the workers, frees the records and writes its settings.
  commandUiTimer_.stop();
  TellCompanionToQuit();
  SavePlacement();
  // Unregistering before OnDestroy keeps a late notification from queueing a rescan into a view
  // being shut down.
  ListenForDeviceChanges(false);
  view_->OnDestroy();
  // The flag tells the destructor that the shutdown has already been done.
  destroyed_ = true;
  event->accept();
}

}  // namespace trevik
