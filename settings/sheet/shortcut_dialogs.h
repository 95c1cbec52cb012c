#pragma once
// The desktop-shortcut offer after a Save as: "Create Shortcut" asks
// whether to make one, "ShortCut Link" asks its name and description.
#include <QDialog>
#include <QString>

class QLineEdit;

namespace trevik::settings {

class CShortcutLinkDlg : public QDialog {
  Q_OBJECT
 public:
  CShortcutLinkDlg(QString desktopFolder, QWidget* parent = nullptr);
  void accept() override { OnOK(); }
  // An empty or refused name keeps the dialog open.
  void OnOK();

 private:
  QString desktopFolder_;
  QLineEdit* m_editName;
  QLineEdit* m_editDescription;
};

class CCreateShortcutDlg : public QDialog {
  Q_OBJECT
 public:
  CCreateShortcutDlg(QString desktopFolder, QWidget* parent = nullptr);
  void accept() override { OnOK(); }
  void OnOK();

 private:
  QString desktopFolder_;
};

// The offer for g_savedEepPath, with the launcher in the user's desktop
// folder.
void OfferDesktopShortcut(QWidget* parent);

}  // namespace trevik::settings
