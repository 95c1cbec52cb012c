/*
 * Offers an editable combo of Normal and Complete and writes the choice to g_restoreMode only on
 * OK. The constructor clears g_restoreMode to 0 first, so a cancelled or closed dialog leaves 0.
 */
#include "app/revert_mode_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/core/run_control.h"

namespace trevik {

CRevertModeDlg::CRevertModeDlg(QWidget* parent) : QDialog(parent), combo_(new QComboBox(this)) {
  setWindowTitle("ReverMode");
  g_restoreMode = 0;
  combo_->setEditable(true);
  // NoInsert keeps typed text from becoming a third entry, so the list holds only these two.
  combo_->setInsertPolicy(QComboBox::NoInsert);
  combo_->insertItem(0, "Normal");
  combo_->insertItem(1, "Complete");
  combo_->setCurrentIndex(0);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Revert Mode of AGAnd Flash", this));
  layout->addWidget(combo_);
  layout->addWidget(buttons);
}

void CRevertModeDlg::accept() {
  // Text typed into the edit field selects no entry, which counts as
  // Complete like any selection but the first.
  const bool firstSelected = combo_->currentIndex() == 0 && combo_->lineEdit()->text() == combo_->itemText(0);
  g_restoreMode = firstSelected ? kRestoreNormal : kRestoreComplete;
  QDialog::accept();
}

}  // namespace trevik
