#pragma once
#include <QMainWindow>

class QTreeWidget;

// The console's main window: one row per port with the disk's device path.
class CMainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit CMainWindow(QWidget* parent = nullptr);
  ~CMainWindow() override;

 private:
  void ShowPorts();

  QTreeWidget* list_;
  bool libraryBound_ = false;
};
