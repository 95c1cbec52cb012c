/*
 * Shows the console's ports as rows of a column tree and passes the operator's view commands to
 * the ConsoleCore it owns. The core calls back into the view to rebuild rows, redraw one row, post
 * work to this thread and ask questions. The view settings live in g_viewSettings: OnInitialUpdate
 * reads them once, the column, size and font commands change them, and OnDestroy writes them back.
 * g_portItems maps each row index to its tree item and is refilled on every rebuild.
 */
#include "app/trevik_view.h"

#include <algorithm>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "app/column_tree_ctrl.h"
#include "app/core/driver_installer.h"
#include "app/core/open_failure.h"
#include "app/flash_analysis_dlg.h"
#include "app/main_frame.h"
#include "app/program_processes.h"
#include "app/revert_mode_dialog.h"
#include "settings/sheet/setting_command.h"
#include "shared/instance/os_build.h"
#include "shared/platform/message_sink.h"

namespace trevik {

// The port of the last row an analysis was asked for; -1 until one is.
int g_selectedDevice = -1;

CTrevikView::CTrevikView(ConsoleLinks links, QWidget* parent)
    : QWidget(parent), core_(std::make_unique<ConsoleCore>(*this, std::move(links))), list_(new CColumnTreeCtrl(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(list_);
  // A one-second tick drives the core's progress updates; SetProgressTimer starts and stops it.
  timer_.setInterval(1000);
  connect(&timer_, &QTimer::timeout, this, [this] { core_->OnProgressTimer(); });
  connect(list_, &CColumnTreeCtrl::analysisRequested, this, &CTrevikView::OnAnalysisRequested);
}

CTrevikView::~CTrevikView() { core_->Shutdown(); }

void CTrevikView::OnInitialUpdate() {
  std::string problem;
  std::optional<ViewSettings> settings = LoadViewSettings(ViewSettingsPath(), &problem);
  settingsRead_ = settings.has_value();
  // A file that exists but cannot be read (a longer file is none the
  // program wrote) is the operator's to mend: the view runs on defaults and
  // leaves the file as it is, so the view's changes cannot be kept in it.
  keepSettingsFile_ = !problem.empty();
  if (keepSettingsFile_)
    ShowMessage("Read UI setting file fail (" + problem +
                "), application uses default UI and keeps the file: the UI settings of this session are not saved "
                "until it is removed or replaced !!");
  g_viewSettings = settings.value_or(ViewSettings{});
  g_hideFlashAnalysis = g_viewSettings.hideInfo;
  ApplyFont();
  // The height the current font gives, measured after ApplyFont, is the unit the row-height factor
  // multiplies.
  baseItemHeight_ = list_->MeasuredItemHeight();
  // Without a read file the rows are twice the measured height; a read file sets the factor from
  // its maximum-devices code.
  list_->SetItemHeight(baseItemHeight_ * (settingsRead_ ? ItemHeightFactorOf(g_viewSettings.maxDevicesCode) : 2));
  core_->InitialUpdate();
  list_->SortItems(0, true);
}

void CTrevikView::ApplyFont() {
  list_->SetCellFont(FontHeightOf(g_viewSettings.fontSizeCode, GetOSBuildNumber()), GetOSBuildNumber());
}

void CTrevikView::BuildColumns() {
  list_->setColumnCount(0);
  // A saved width of 0 means none was kept, so the column gets 120.
  const int deviceWidth = g_viewSettings.deviceColWidth ? g_viewSettings.deviceColWidth : 120;
  const int statusWidth = g_viewSettings.statusColWidth ? g_viewSettings.statusColWidth : 120;
  list_->InsertColumn(0, "Device Tree List", 0, deviceWidth);
  list_->InsertColumn(1, "Status", 1, statusWidth);
  for (int c = 0; c < OPTIONAL_COLUMNS; ++c) {
    const int index = core_->Columns().IndexOf(c);
    // IndexOf gives 0 for a hidden column; index 0 is the device tree, so no optional column can
    // sit there.
    if (!index) continue;
    const int saved = g_viewSettings.columnWidth[c];
    list_->InsertColumn(index, ColumnInfo(c).title, 1, saved ? saved : ColumnInfo(c).defaultWidth);
  }
}

void CTrevikView::RowsRebuilt() {
  // Keep the widths the operator set before the rows go.
  if (list_->columnCount() >= 2) {
    g_viewSettings.deviceColWidth = list_->GetColumnWidth(0);
    g_viewSettings.statusColWidth = list_->GetColumnWidth(1);
  }
  list_->DeleteAllItems();
  g_portItems.clear();
  BuildColumns();
  for (int i = 0; i < core_->RowCount(); ++i) {
    QTreeWidgetItem* item = list_->InsertItem(QString::fromStdString(core_->Row(i).portText), IMAGE_NO_DISK);
    // The row index is stored in the item under UserRole + 2, where sorting does not change it.
    item->setData(0, Qt::UserRole + 2, i);
    list_->SetItemBold(item, true);
    g_portItems.push_back(item);
    RowChanged(i);
  }
  // A start without a read file keeps its doubled height until a maximum-devices code is set: with
  // code 0 and no file read, the height stays as OnInitialUpdate set it.
  if (settingsRead_ || g_viewSettings.maxDevicesCode)
    list_->SetItemHeight(baseItemHeight_ * ItemHeightFactorOf(g_viewSettings.maxDevicesCode));
  // A change of the maximum number of devices that waited for an
  // identification ends here too.
  list_->SortItems(0, true);
  emit viewSettingsChanged();
}

void CTrevikView::Post(std::function<void()> task) {
  // Queued, so the task runs later on this object's thread even when posted from it, and not at
  // all once the view is gone.
  QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

void CTrevikView::PostAfter(uint32_t milliseconds, std::function<void()> task) {
  // Tied to this view: the timer is dropped if the view is destroyed first.
  QTimer::singleShot(static_cast<int>(milliseconds), this, std::move(task));
}

QTreeWidgetItem* CTrevikView::PortItem(int port) const {
  // A port that is negative or past the last built row gives null, which RowChanged treats as
  // nothing to draw.
  return port >= 0 && port < static_cast<int>(g_portItems.size()) ? g_portItems[port] : nullptr;
}

void CTrevikView::RowChanged(int row) {
  QTreeWidgetItem* item = PortItem(row);
  if (!item) return;
  const RowView& view = core_->Row(row);
  list_->SetItemText(item, 0, QString::fromStdString(view.portText));
  list_->SetItemText(item, 1, QString::fromStdString(view.status));
  for (int c = 0; c < OPTIONAL_COLUMNS; ++c)
    if (int index = core_->Columns().IndexOf(c)) list_->SetItemText(item, index, QString::fromStdString(view.columns[c]));
  // view.color is 0xRRGGBB: for example 0xFF8000 splits into red 255, green 128, blue 0.
  list_->SetItemColor(item, QColor((view.color >> 16) & 0xFF, (view.color >> 8) & 0xFF, view.color & 0xFF));
  list_->SetItemImage(item, view.image);
}

void CTrevikView::SetProgressTimer(bool running) {
  if (running) timer_.start();
  else timer_.stop();
}

bool CTrevikView::Confirm(std::string_view question) {
  return QMessageBox::question(this, "Trevik", QString::fromUtf8(question.data(), static_cast<int>(question.size())),
                               QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

bool CTrevikView::RunRestoreMode() {
  CRevertModeDlg dialog(this);
  return dialog.exec() == QDialog::Accepted;
}

void CTrevikView::RunSetting() {
  settings::RunSettingChooser(this, [this] {
    if (auto* frame = qobject_cast<CMainFrame*>(window())) frame->ResetDocumentTitle();
  });
}

void CTrevikView::OnDeviceChange() { core_->OnDeviceChange(); }

void CTrevikView::OnColumn(int column, bool shown) {
  // The device and status columns stay: a hide request with only those two shown is ignored.
  if (!shown && list_->columnCount() <= 2) return;
  // The old index is taken before the core changes its layout, since DeleteColumn needs where the
  // column was.
  const int oldIndex = core_->Columns().IndexOf(column);
  core_->SetColumnShown(column, shown);
  // Only a real change touches the tree: showing a shown column or hiding a hidden one inserts or
  // deletes nothing.
  if (shown && !oldIndex) {
    list_->InsertColumn(core_->Columns().IndexOf(column), ColumnInfo(column).title, 1, ColumnInfo(column).defaultWidth);
  } else if (!shown && oldIndex) {
    list_->DeleteColumn(oldIndex);
  }
  // Every row is redrawn because the optional columns after the changed one have moved.
  for (int i = 0; i < core_->RowCount(); ++i) {
    list_->SetItemBold(PortItem(i), core_->Row(i).bold);
    RowChanged(i);
  }
  emit viewSettingsChanged();
}

void CTrevikView::OnMaxDevices(uint8_t code) {
  core_->SetMaxDevices(code);
  list_->SortItems(0, true);
  emit viewSettingsChanged();
}

void CTrevikView::OnTextSize(int code) {
  // The code is stored before ApplyFont, which reads it from g_viewSettings.
  g_viewSettings.fontSizeCode = static_cast<uint8_t>(code);
  ApplyFont();
  core_->OnTextSize();
  emit viewSettingsChanged();
}

void CTrevikView::OnViewLog() {
  // The desktop's handler for text files opens the log.
  const QString opener = QStandardPaths::findExecutable("xdg-open");
  const QString log = QDir::current().filePath("Log.txt");
  if (opener.isEmpty()) {
    ShowMessage(ViewLogFailure("Can't find notepad!!", log.toStdString(), kNoOpenerReason));
    return;
  }
  if (!QFileInfo::exists(log)) {
    ShowMessage(ViewLogFailure("Can't find Log.txt!!", log.toStdString(), "no such file"));
    return;
  }
  // The handler is not waited for; one that ends with an error (no
  // program for text files, for one) is told when it ends, with the file
  // and the reason. A handler still running when the console closes is
  // left running.
  auto* handler = new QProcess;
  const std::string path = log.toStdString();
  // The lambda holds the path by value, since it runs after this call has returned.
  connect(handler, &QProcess::finished, handler, [handler, path](int code, QProcess::ExitStatus status) {
    if (status != QProcess::NormalExit) ShowMessage(OpenFileFailedMessage(path, "xdg-open crashed"));
    else if (code != 0) ShowMessage(OpenFileFailedMessage(path, XdgOpenFailureReason(code)));
    handler->deleteLater();
  });
  handler->setProcessChannelMode(QProcess::ForwardedChannels);
  handler->start(opener, {log});
  // A start failure deletes the handler here, and its finished slot never runs.
  if (!handler->waitForStarted()) {
    ShowMessage(OpenFileFailedMessage(path, "xdg-open did not start: " + handler->errorString().toStdString()));
    delete handler;
  }
}

void CTrevikView::OnAnalysisRequested(int port) {
  g_selectedDevice = port;
  // No dialog while a batch runs or its workers may still write the records
  // (after Stop, until every disk has reported).
  if (g_deviceList.empty() || g_running || core_->Busy()) return;
  // The record is found by its port index, not by its place in g_deviceList.
  const auto record = std::find_if(g_deviceList.begin(), g_deviceList.end(),
                                   [port](const auto& r) { return r->portIndex == port; });
  if (record == g_deviceList.end() || (*record)->chipCode == 0 || g_hideFlashAnalysis) return;
  // Controller codes below 0x10 name no usable disk: nothing to analyse.
  if ((*record)->chipCode < 0x10) return;
  const FlashAnalysis analysis = AnalyseFlash(**record);
  if (!analysis.validCount) {
    ShowMessage("Invalid Block Number!!!");
    return;
  }
  CFlashAnalysisDlg dialog(analysis, this);
  runDialog(dialog);
}

void CTrevikView::OnDestroy() {
  timer_.stop();
  if (list_->columnCount() >= 2) {
    g_viewSettings.deviceColWidth = list_->GetColumnWidth(0);
    g_viewSettings.statusColWidth = list_->GetColumnWidth(1);
  }
  for (int c = 0; c < OPTIONAL_COLUMNS; ++c) {
    const int index = core_->Columns().IndexOf(c);
    // Hidden columns are saved as not shown with width 0, so a later build falls back to the
    // default width.
    g_viewSettings.show[c] = index ? 1 : 0;
    g_viewSettings.columnWidth[c] = index ? list_->GetColumnWidth(index) : 0;
  }
  g_viewSettings.hideInfo = g_hideFlashAnalysis ? 1 : 0;
  core_->Shutdown();
  // When the read found an unreadable file nothing is written, and the uninstall check still runs.
  if (!keepSettingsFile_) {
    const std::string path = ViewSettingsPath();
    const WriteFileResult written = WriteViewSettings(path, g_viewSettings);
    // A failed write leaves the old file as it was.
    const std::string why =
        " (" + path + ": " + WriteFailureReason(written) + "), the UI settings of this session are not saved !!";
    if (written.kind == WriteFileResult::kCreateFailed) {
      // As the program has always done: without the file no uninstall either.
      ShowMessage("Creat filehandle fail" + why);
      return;
    }
    if (written.kind != WriteFileResult::kOk) ShowMessage("Write UI setting file fail" + why);
  }
  // The uninstaller starts only if the settings ask for it and the driver decision for this
  // Windows folder and OS build agrees; it is not waited for.
  if (g_viewSettings.driverUninstall &&
      UninstallerRunsAtShutdown(WindowsFolderSetting().toStdString(), GetOSBuildNumber()))
    StartUninstaller();
}

}  // namespace trevik
