#pragma once
// The device view: renders the console core's rows in the device list and
// forwards commands, timer ticks and device changes to the core.
#include <QDialog>
#include <QTimer>
#include <functional>
#include <QWidget>
#include <memory>
#include <vector>

#include "app/core/console_core.h"

class QTreeWidgetItem;

namespace trevik {

class CColumnTreeCtrl;

// The port of the row last double-clicked or entered.
extern int g_selectedDevice;

class CTrevikView : public QWidget, public ConsoleUi {
  Q_OBJECT
 public:
  explicit CTrevikView(ConsoleLinks links, QWidget* parent = nullptr);
  ~CTrevikView() override;

  // Columns, rows, the library and the first identification.
  void OnInitialUpdate();
  // Writes "frm.set" from the menus and columns, then shuts the core down
  // (workers stopped and joined, records freed, library unbound).
  void OnDestroy();

  ConsoleCore& Core() { return *core_; }
  CColumnTreeCtrl* List() const { return list_; }
  QTimer& ProgressTimer() { return timer_; }
  // The row item of a port.
  QTreeWidgetItem* PortItem(int port) const;

  // Runs a modal dialog of the view (the flash analysis); tests replace it to
  // look at the dialog without a modal loop.
  std::function<int(QDialog&)> runDialog = [](QDialog& dialog) { return dialog.exec(); };

  // Device change, queued to this thread by whoever noticed it (after
  // ConsoleCore::NoteDeviceChange asked for it).
  void OnDeviceChange();
  void OnViewLog();
  void OnTextSize(int code);
  void OnColumn(int column, bool shown);
  void OnMaxDevices(uint8_t code);

  // ConsoleUi
  void RowChanged(int row) override;
  void RowsRebuilt() override;
  void SetProgressTimer(bool running) override;
  bool Confirm(std::string_view question) override;
  bool RunRestoreMode() override;
  void RunSetting() override;
  void LibraryBound() override { emit libraryBound(); }
  void IdentifyingChanged(bool identifying) override { emit identifyingChanged(identifying); }
  bool RunsEventLoop() const override { return true; }
  void Post(std::function<void()> task) override;
  void PostAfter(uint32_t milliseconds, std::function<void()> task) override;

 signals:
  void viewSettingsChanged();
  // The device-control library is bound and no port identified yet.
  void libraryBound();
  // The ports began or ended being identified.
  void identifyingChanged(bool identifying);

 private:
  void BuildColumns();
  void ApplyFont();
  void OnAnalysisRequested(int port);

  std::unique_ptr<ConsoleCore> core_;
  CColumnTreeCtrl* list_;
  QTimer timer_;
  std::vector<QTreeWidgetItem*> g_portItems;  // row item of each port, whatever the sort order
  int baseItemHeight_ = 0;
  bool settingsRead_ = false;
  bool keepSettingsFile_ = false;  // "frm.set" exists but could not be read: not rewritten
};

}  // namespace trevik
