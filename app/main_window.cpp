/*
 * Lists sixteen ports in a two-column tree, each with the device path the device-link library
 * reports for it, filled once at construction. The library is freed in the destructor only when
 * loading it returned 1.
 */
#include "app/main_window.h"

#include <QHeaderView>
#include <QTreeWidget>

#include "devlink/devlnk_api.h"

namespace {
constexpr int kPortCount = 16;
}

CMainWindow::CMainWindow(QWidget* parent) : QMainWindow(parent), list_(new QTreeWidget(this)) {
  setWindowTitle("Trevik");
  list_->setColumnCount(2);
  list_->setHeaderLabels({"Port", "Device"});
  list_->setRootIsDecorated(false);
  list_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  setCentralWidget(list_);
  resize(720, 480);
  libraryBound_ = trevik::LoadDevLnkLibrary() == 1;
  ShowPorts();
}

CMainWindow::~CMainWindow() {
  if (libraryBound_) trevik::FreeDevLnkLibrary();
}

void CMainWindow::ShowPorts() {
  if (libraryBound_) trevik::g_devLnk.Refresh();
  for (int port = 0; port < kPortCount; ++port) {
    auto* row = new QTreeWidgetItem(list_);
    // Rows are numbered from 1 while the library is asked by 0-based index: port 0 shows as "[
    // Port  1 ]".
    row->setText(0, QString::asprintf("[ Port%3d ]", port + 1));
    const char* path = libraryBound_ ? trevik::g_devLnk.GetPortStatuses(static_cast<uint8_t>(port)) : nullptr;
    row->setText(1, path ? QString::fromLocal8Bit(path) : QString());
  }
}
