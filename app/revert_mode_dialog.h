#pragma once
// "ReverMode": how thoroughly disks with AG-AND flash are restored. Leaves
// 250 (Normal) or 252 (Complete) in g_restoreMode on OK, 0 on Cancel.
#include <QDialog>

class QComboBox;

namespace trevik {

class CRevertModeDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CRevertModeDlg(QWidget* parent = nullptr);
  QComboBox* Combo() const { return combo_; }
  void accept() override;

 private:
  QComboBox* combo_;
};

}  // namespace trevik
