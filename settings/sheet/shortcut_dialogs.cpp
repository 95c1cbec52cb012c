/*
 * Runs the desktop-shortcut offer after a Save as. A yes/no dialog comes first, and its OK opens a
 * name and description dialog. That dialog checks the name and creates a shortcut to this
 * executable and `g_savedEepPath` in the desktop folder. Both dialogs route the OK button through
 * their own `OnOK`, which closes them through the base `accept`.
 */
#include "settings/sheet/shortcut_dialogs.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "settings/model/desktop_shortcut.h"
#include "settings/model/sheet_commands.h"
#include "shared/platform/message_sink.h"

namespace trevik::settings {
namespace {

QDialogButtonBox* OkCancel(QDialog* dialog) {
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  // Both dialogs override `accept` to call `OnOK`, so the OK button runs their checks before
  // anything closes.
  QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return box;
}

QFont DialogFont() {
  QFont font("Arial");
  font.setPointSize(8);
  return font;
}

}  // namespace

CShortcutLinkDlg::CShortcutLinkDlg(QString desktopFolder, QWidget* parent)
    : QDialog(parent), desktopFolder_(std::move(desktopFolder)), m_editName(new QLineEdit(this)),
      m_editDescription(new QLineEdit(this)) {
  setWindowTitle("ShortCut Link");
  setFont(DialogFont());
  m_editName->setObjectName("name");
  m_editDescription->setObjectName("description");
  m_editName->setMaxLength(259);
  m_editDescription->setMaxLength(259);
  auto* layout = new QFormLayout(this);
  layout->addRow("Name", m_editName);
  layout->addRow("Description", m_editDescription);
  layout->addRow(OkCancel(this));
}

void CShortcutLinkDlg::OnOK() {
  const std::string name = m_editName->text().toStdString();
  // An empty name does nothing, and the dialog stays open without a message.
  if (name.empty()) return;
  // A refused name shows why and keeps the dialog open for another try.
  if (const std::string refusal = ShortcutNameRefusal(name); !refusal.empty()) return ShowMessage(refusal);
  CreateDesktopShortcut(desktopFolder_.toStdString(), name, m_editDescription->text().toStdString(),
                        QCoreApplication::applicationFilePath().toStdString(), g_savedEepPath);
  // The base `accept`, because the overridden `accept` would call `OnOK` again.
  QDialog::accept();
}

CCreateShortcutDlg::CCreateShortcutDlg(QString desktopFolder, QWidget* parent)
    : QDialog(parent), desktopFolder_(std::move(desktopFolder)) {
  setWindowTitle("Create Shortcut");
  setFont(DialogFont());
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Would you like to create shortcut on desktop ?", this));
  layout->addWidget(OkCancel(this));
}

void CCreateShortcutDlg::OnOK() {
  CShortcutLinkDlg link(desktopFolder_, this);
  link.exec();
  // The offer closes whether the name dialog created a shortcut or was cancelled.
  QDialog::accept();
}

void OfferDesktopShortcut(QWidget* parent) {
  // The launcher goes into the user's writable desktop folder, as the platform reports it.
  CCreateShortcutDlg offer(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation), parent);
  offer.exec();
}

}  // namespace trevik::settings
