#pragma once
// "About Trevik": product and version line, comment and legal notice, all
// from the build's version texts.
#include <QDialog>

class QLabel;

namespace trevik {

class CAboutDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
  QString ProductLine() const;

 private:
  QLabel* product_;
};

}  // namespace trevik
