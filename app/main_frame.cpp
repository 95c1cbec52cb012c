#include "app/main_frame.h"

#include <dlfcn.h>

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProcess>
#include <QShortcut>
#include <QStatusBar>
#include <QToolBar>
#include <QFileInfo>

#include "app/about_dialog.h"
#include "app/column_tree_ctrl.h"
#include "app/trevik_view.h"
#include "devlink/devlnk_api.h"
#include "devlink/emulator/emulator_control.h"
#include "params/device_param_record.h"
#include "shared/instance/os_build.h"
#include "shared/platform/program_folder.h"

namespace trevik {
namespace {

void DeviceChanged(void* context) { static_cast<CMainFrame*>(context)->PostDeviceChange(); }

using SetCallbackFn = void (*)(DevLnkEmuDeviceChangeFn, void*);

SetCallbackFn DeviceChangeRegistrar() {
  return g_devLnk.module ? reinterpret_cast<SetCallbackFn>(dlsym(g_devLnk.module, "DEVLNK_EmuSetDeviceChangeCallback"))
                         : nullptr;
}

}  // namespace

QString DocumentTitle() {
  return QString("Qd421 : %1; Qd426 : %2; Qd427 : %3; JQM-UFD : %4")
      .arg(QString::fromStdString(g_eepPath421), QString::fromStdString(g_eepPath426),
           QString::fromStdString(g_eepPath427), QString::fromStdString(g_eepPathJQMUFD));
}

CMainFrame::CMainFrame(ConsoleLinks links, QWidget* parent)
    : QMainWindow(parent), view_(new CTrevikView(std::move(links), this)) {
  setWindowTitle(DocumentTitle() + " - Trevik");
  setObjectName("Trevik");
  setCentralWidget(view_);
  BuildMenus();
  BuildToolBar();
  statusBar()->showMessage("Ready");
  for (QWidget* w : {static_cast<QWidget*>(menuBar()), static_cast<QWidget*>(statusBar()),
                     static_cast<QWidget*>(deviceInfoBar_)})
    w->installEventFilter(this);
  view_->OnInitialUpdate();
  ListenForDeviceChanges(true);
  SyncChecks();
  connect(view_, &CTrevikView::viewSettingsChanged, this, &CMainFrame::SyncChecks);
  resize(1100, 820);
}

CMainFrame::~CMainFrame() {
  if (!destroyed_) {
    ListenForDeviceChanges(false);
    view_->OnDestroy();
  }
}

void CMainFrame::ListenForDeviceChanges(bool on) {
  if (SetCallbackFn set = DeviceChangeRegistrar()) set(on ? DeviceChanged : nullptr, on ? this : nullptr);
}

void CMainFrame::PostDeviceChange() {
  QMetaObject::invokeMethod(view_, [view = view_] { view->OnDeviceChange(); }, Qt::QueuedConnection);
}

void CMainFrame::Raise() {
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

QAction* CMainFrame::Action(const QString& name) const { return findChild<QAction*>(name); }

QAction* CMainFrame::AddCommand(QMenu* menu, const QString& name, const QString& text, const QKeySequence& key,
                                std::function<void()> handler) {
  auto* action = new QAction(text, this);
  action->setObjectName(name);
  connect(action, &QAction::triggered, this, [handler] { handler(); });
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
  AddCommand(setting, "ledTest", "LED Test\t[F9]", Qt::Key_F9, [&core] { core.OnLedTest(); });
  AddCommand(setting, "quickTest", "Quick Test\t[F10]", Qt::Key_F10, [&core] { core.OnQuickTest(); });
  // F11 belongs to the Restore tool button, which stays disabled; the menu
  // item runs Restore.
  AddCommand(setting, "restore", "Restore\t[F11]", {}, [&core] { core.OnRestore(); });
  AddCommand(setting, "scanBlock", "Scan Block\t[F12]", Qt::Key_F12, [&core] { core.OnScanBlock(); });
  AddCommand(setting, "stop", "Stop Running\t[Esc]", Qt::Key_Escape, [&core] { core.OnStopRunning(); });
  setting->addSeparator();
  AddCommand(setting, "exit", "E&xit\t[Ctrl+X]", QKeySequence(Qt::CTRL | Qt::Key_X), [this] { close(); });

  QMenu* viewMenu = menuBar()->addMenu("&View");
  QMenu* maxMenu = viewMenu->addMenu("Maximum Devices List");
  maxDevices_ = new QActionGroup(this);
  for (int code = 1; code <= 4; ++code) {
    QAction* a = AddCommand(maxMenu, QString("max%1").arg(4 * code), QString::number(4 * code), {},
                            [this, code] { view_->OnMaxDevices(static_cast<uint8_t>(code)); SyncChecks(); });
    a->setCheckable(true);
    maxDevices_->addAction(a);
  }
  QAction* deviceInfo = AddCommand(viewMenu, "deviceInfo", "D&eviceInfo\tCtrl+E", QKeySequence(Qt::CTRL | Qt::Key_E),
                                   [this] { deviceInfoBar_->setVisible(!deviceInfoBar_->isVisible()); });
  deviceInfo->setCheckable(true);
  deviceInfo->setChecked(true);
  QAction* bar = AddCommand(viewMenu, "statusBar", "&Status Bar\tCtrl+S", QKeySequence(Qt::CTRL | Qt::Key_S),
                            [this] { statusBar()->setVisible(!statusBar()->isVisible()); });
  bar->setCheckable(true);
  bar->setChecked(true);
  AddCommand(viewMenu, "viewLog", "View Log", {}, [this] { view_->OnViewLog(); });
  QMenu* sizeMenu = viewMenu->addMenu("Text Size");
  textSizes_ = new QActionGroup(this);
  for (int code = 1; code <= 6; ++code) {
    QAction* a = AddCommand(sizeMenu, QString("text%1").arg(kFontHeights[code - 1]),
                            QString::number(kFontHeights[code - 1]), {}, [this, code] { view_->OnTextSize(code); });
    a->setCheckable(true);
    textSizes_->addAction(a);
  }

  QMenu* driver = menuBar()->addMenu("&Driver");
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

void CMainFrame::BuildToolBar() {
  deviceInfoBar_ = addToolBar("DeviceInfo");
  deviceInfoBar_->setObjectName("deviceInfoBar");
  static const char* const kTips[OPTIONAL_COLUMNS] = {
      "Device Capacity",      "Device Vendor ID, Product ID", "Device Inquiry Information", "Device Serial Number",
      "Device Write Protect", "Device Flash Number & ID",     "Device Operating Mode"};
  for (int c = 0; c < OPTIONAL_COLUMNS; ++c) {
    auto* a = new QAction(ColumnInfo(c).title, this);
    a->setObjectName(QString("column%1").arg(c));
    a->setCheckable(true);
    a->setStatusTip(kTips[c]);
    connect(a, &QAction::toggled, this, [this, c](bool on) {
      if (on != view_->Core().Columns().IsShown(c)) view_->OnColumn(c, on);
    });
    deviceInfoBar_->addAction(a);
  }
  deviceInfoBar_->addSeparator();
  auto* hide = new QAction("Hide Analysis", this);
  hide->setObjectName("hideAnalysis");
  hide->setCheckable(true);
  hide->setStatusTip("Hide Flash Analysis Result Dialog");
  connect(hide, &QAction::toggled, this, [](bool on) {
    g_hideFlashAnalysis = on ? 1 : 0;
    g_viewSettings.hideInfo = on ? 1 : 0;
  });
  deviceInfoBar_->addAction(hide);
  auto* specific = new QAction("Specific", this);
  specific->setObjectName("specific");
  specific->setCheckable(true);
  specific->setStatusTip("Enable / Disable ( Erase, Restore, ScanBlk ) Specific Functions");
  connect(specific, &QAction::toggled, this, [](bool on) {
    g_specificButton = on ? 1 : 0;
    if (!on) g_specificEnabled = 0;
  });
  deviceInfoBar_->addAction(specific);
  deviceInfoBar_->addAction(Action("about"));
}

void CMainFrame::SyncChecks() {
  const ViewSettings& s = g_viewSettings;
  const int rows = view_->Core().RowCount();
  for (QAction* a : maxDevices_->actions()) a->setChecked(a->text().toInt() == rows);
  const int shownHeight = FontHeightOf(s.fontSizeCode, GetOSBuildNumber());
  for (QAction* a : textSizes_->actions()) a->setChecked(a->text().toInt() == shownHeight);
  for (int c = 0; c < OPTIONAL_COLUMNS; ++c) {
    QAction* a = Action(QString("column%1").arg(c));
    QSignalBlocker block(a);
    a->setChecked(view_->Core().Columns().IsShown(c));
  }
  Action("hideAnalysis")->setChecked(g_hideFlashAnalysis != 0);
  Action("uninstallDriver")->setChecked(s.driverUninstall != 0);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
  // The hidden gesture: a right double click on the frame's bars unlocks
  // Enumerate Ports once, and Erase and Restore while "Specific" is down.
  if (event->type() == QEvent::MouseButtonDblClick &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    g_enumerateEnabled = 1;
    g_specificEnabled = g_specificButton ? 1 : 0;
  }
  return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  ListenForDeviceChanges(false);
  view_->OnDestroy();
  destroyed_ = true;
  // The driver installer removes the driver when the operator asked.
  if (g_viewSettings.driverUninstall) {
    const QString installer = QString::fromStdString(ProgramFolder()) + "/Kitsdir/Qenset";
    if (QFileInfo::exists(installer)) QProcess::startDetached(installer, {"-u"});
  }
  event->accept();
}

}  // namespace trevik
