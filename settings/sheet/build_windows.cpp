#include "settings/sheet/build_windows.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QVBoxLayout>

#include <cstring>

#include "settings/model/iso_build_job.h"

namespace trevik::settings {

CVolumeNameDlg::CVolumeNameDlg(QWidget* parent) : QDialog(parent), m_editVolumeName(new QLineEdit(this)) {
  setWindowTitle("Please Enter Image Volume Name");
  QFont font("Arial");
  font.setPointSize(10);
  setFont(font);
  m_editVolumeName->setObjectName("volumeName");
  m_editVolumeName->setMaxLength(31);
  auto* build = new QPushButton("Build", this);
  build->setObjectName("build");
  build->setDefault(true);
  connect(build, &QPushButton::clicked, this, &CVolumeNameDlg::OnOK);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(new QLabel("Volume Name", this));
  layout->addWidget(m_editVolumeName, 1);
  layout->addWidget(build);
  std::memset(g_volumeName, 0, sizeof g_volumeName);
}

// The builder reads the name as UTF-8; one longer than the 31 bytes kept is
// cut before the first character that does not fit whole.
void CVolumeNameDlg::OnOK() {
  const QString text = m_editVolumeName->text();
  QByteArray name;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    const QByteArray character = text.mid(i, length).toUtf8();
    if (name.size() + character.size() > static_cast<qsizetype>(sizeof g_volumeName - 1)) break;
    name += character;
    i += length - 1;
  }
  std::memset(g_volumeName, 0, sizeof g_volumeName);
  std::memcpy(g_volumeName, name.constData(), static_cast<size_t>(name.size()));
  QDialog::accept();
}

CProcessingWnd::CProcessingWnd()
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_static(new QLabel(this)) {
  setObjectName("buildingPopup");
  setAttribute(Qt::WA_ShowWithoutActivating);
  setCursor(Qt::BusyCursor);
  setFixedSize(250, 100);
  m_static->setTextFormat(Qt::PlainText);
  m_static->setGeometry(10, 10, 230, 80);
  m_static->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_static->setWordWrap(true);
}

CProcessingWnd::~CProcessingWnd() { DestroyWindow(); }

bool CProcessingWnd::Create(const QString& caption) {
  setWindowTitle(caption);
  m_static->clear();
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  QSettings settings;
  const int x = settings.value("Settings/X", -1).toInt();
  const int y = settings.value("Settings/Y", -1).toInt();
  if (x >= 0 && x < screen.width() && y >= 0 && y < screen.height()) move(x, y);
  else move(screen.center() - QPoint(width() / 2, height() / 2));
  show();
  repaint();
  exists_ = true;
  return true;
}

void CProcessingWnd::SetText(const QString& text) {
  if (!exists_) return;
  m_static->setText(text);
  m_static->repaint();
}

void CProcessingWnd::DestroyWindow() {
  if (!exists_) return;
  QSettings settings;
  settings.setValue("Settings/X", pos().x());
  settings.setValue("Settings/Y", pos().y());
  hide();
  exists_ = false;
}

}  // namespace trevik::settings
