#include "app/about_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "app/core/version_info.h"

namespace trevik {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent), product_(new QLabel(this)) {
  setWindowTitle("About Trevik");
  // Name and version text are joined by two spaces, and ProductLine later reads this same label
  // text back.
  product_->setText(QString::fromStdString(QueryVersionString("ProductName") + "  " + GetVersionText()));
  auto* comment = new QLabel(QString::fromStdString(QueryVersionString("Comments")), this);
  auto* legal = new QLabel(QString::fromStdString(QueryVersionString("LegalCopyright")), this);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(product_);
  layout->addWidget(comment);
  layout->addWidget(legal);
  layout->addWidget(buttons);
}

QString CAboutDlg::ProductLine() const { return product_->text(); }

}  // namespace trevik
