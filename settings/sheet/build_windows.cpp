/*
 * Two windows for building an image: a dialog that puts a volume name into g_volumeName as
 * NUL-terminated UTF-8, and a frameless, always-on-top popup with a caption and two lines of text.
 * Create places and shows the popup. SetText is ignored until then and widens the popup to fit its
 * text. DestroyWindow saves the position in QSettings for the next Create and hides it. Dragging
 * the caption moves the popup.
 */
#include "settings/sheet/build_windows.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

#include "settings/model/iso_build_job.h"
#include "shared/window_fit/window_fit.h"

namespace trevik::settings {
namespace {

// Room the window manager takes beside a title: its icon and three buttons.
constexpr int kTitleBarButtons = 120;

// The popup is at least 250 x 100, caption included; its text starts 10
// pixels in and has room for two lines.
constexpr int kPopupWidth = 250;
constexpr int kPopupHeight = 100;
constexpr int kTextMargin = 10;
constexpr int kTextLines = 2;

}  // namespace

// The buffer is zeroed here, so a dialog closed without Build leaves it all zero.
CVolumeNameDlg::CVolumeNameDlg(QWidget* parent) : QDialog(parent), m_editVolumeName(new QLineEdit(this)) {
  setWindowTitle("Please Enter Image Volume Name");
  QFont font("Arial");
  font.setPointSize(10);
  setFont(font);
  m_editVolumeName->setObjectName("volumeName");
  // This limits characters, not bytes; OnOK enforces the byte limit.
  m_editVolumeName->setMaxLength(sizeof g_volumeName);
  auto* build = new QPushButton("Build", this);
  build->setObjectName("build");
  build->setDefault(true);
  connect(build, &QPushButton::clicked, this, &CVolumeNameDlg::OnOK);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(new QLabel("Volume Name", this));
  layout->addWidget(m_editVolumeName, 1);
  layout->addWidget(build);
  // The title bar shows the whole title beside the window manager's icon
  // and buttons.
  QFont titleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
  titleFont.setBold(true);
  // The width of the bold title-font title plus 120 pixels for the icon and buttons.
  setMinimumWidth(QFontMetrics(titleFont).horizontalAdvance(windowTitle()) + kTitleBarButtons);
  std::memset(g_volumeName, 0, sizeof g_volumeName);
}

// The builder reads the name as UTF-8; one longer than the 31 bytes kept is
// cut before the first character that does not fit whole.
void CVolumeNameDlg::OnOK() {
  const QString text = m_editVolumeName->text();
  QByteArray name;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // A surrogate pair is taken as one character, so it is never split across the cut.
    const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    const QByteArray character = text.mid(i, length).toUtf8();
    // One byte stays free for the terminating NUL. If 30 bytes are kept and the next character
    // takes 2 bytes in UTF-8, 32 > 31, so the name stops at 30 bytes.
    if (name.size() + character.size() > static_cast<qsizetype>(sizeof g_volumeName - 1)) break;
    name += character;
    // Skips the low surrogate already encoded.
    i += length - 1;
  }
  // Zeroing first ends the name and clears any longer earlier name.
  std::memset(g_volumeName, 0, sizeof g_volumeName);
  std::memcpy(g_volumeName, name.constData(), static_cast<size_t>(name.size()));
  QDialog::accept();
}

// A tool window that takes no focus, so showing it does not take the keyboard from the window
// behind.
CProcessingWnd::CProcessingWnd()
    : QFrame(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      caption_(new QLabel(this)),
      m_static(new QLabel(this)) {
  setObjectName("buildingPopup");
  setAttribute(Qt::WA_ShowWithoutActivating);
  setCursor(Qt::BusyCursor);
  setFrameStyle(QFrame::WinPanel | QFrame::Raised);
  // The height stays 100; SetText may change the width.
  setFixedSize(kPopupWidth, kPopupHeight);
  const int frame = frameWidth();

  caption_->setObjectName("caption");
  caption_->setAttribute(Qt::WA_TransparentForMouseEvents);  // the popup itself is dragged
  caption_->setAutoFillBackground(true);
  caption_->setBackgroundRole(QPalette::Highlight);
  caption_->setForegroundRole(QPalette::HighlightedText);
  QFont bold = caption_->font();
  bold.setBold(true);
  caption_->setFont(bold);
  caption_->setIndent(4);
  // The caption spans the inside of the frame, 6 pixels taller than its font.
  caption_->setGeometry(frame, frame, width() - 2 * frame, caption_->fontMetrics().height() + 6);

  m_static->setObjectName("text");
  m_static->setTextFormat(Qt::PlainText);
  m_static->setWordWrap(false);
  m_static->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The text area starts 10 pixels below the caption and is two lines high.
  m_static->setGeometry(kTextMargin, caption_->geometry().bottom() + 1 + kTextMargin, width() - 2 * kTextMargin,
                        kTextLines * m_static->fontMetrics().lineSpacing());
}

// Saves the position if the popup is still shown.
CProcessingWnd::~CProcessingWnd() { DestroyWindow(); }

void CProcessingWnd::Centre() {
  move(QGuiApplication::primaryScreen()->geometry().center() - QPoint(width() / 2, height() / 2));
}

bool CProcessingWnd::Create(const QString& caption) {
  setWindowTitle(caption);
  caption_->setText(caption);
  m_static->clear();
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  QSettings settings;
  const int x = settings.value("Settings/X", -1).toInt();
  const int y = settings.value("Settings/Y", -1).toInt();
  // A saved position is used only if it lies within the primary screen's size. The -1 default,
  // meaning none was saved, centres the popup.
  centred_ = !(x >= 0 && x < screen.width() && y >= 0 && y < screen.height());
  if (centred_) Centre();
  else move(x, y);
  FitToScreen(this);
  show();
  // Paints now rather than waiting for the event loop.
  repaint();
  exists_ = true;
  return true;
}

void CProcessingWnd::SetText(const QString& text) {
  if (!exists_) return;
  // For example, text 300 pixels wide needs 320. Anything up to 230 pixels gives 250, so the popup
  // shrinks back after long text.
  const int needed = std::max(kPopupWidth, 2 * kTextMargin + m_static->fontMetrics().horizontalAdvance(text));
  if (needed != width()) {
    setFixedWidth(needed);
    caption_->resize(needed - 2 * frameWidth(), caption_->height());
    // Re-centred only while the operator has not dragged it.
    if (centred_) Centre();
    FitToScreen(this);
  }
  m_static->setGeometry(kTextMargin, m_static->y(), needed - 2 * kTextMargin, m_static->height());
  m_static->setText(text);
  repaint();
}

void CProcessingWnd::DestroyWindow() {
  if (!exists_) return;
  QSettings settings;
  settings.setValue("Settings/X", pos().x());
  settings.setValue("Settings/Y", pos().y());
  hide();
  exists_ = false;
  // Ends any drag still in progress.
  grabbed_.reset();
}

void CProcessingWnd::mousePressEvent(QMouseEvent* event) {
  // A drag starts only on the caption; the label lets mouse presses through to the frame.
  if (event->button() == Qt::LeftButton && caption_->geometry().contains(event->position().toPoint()))
    grabbed_ = event->globalPosition().toPoint() - pos();
  QFrame::mousePressEvent(event);
}

void CProcessingWnd::mouseMoveEvent(QMouseEvent* event) {
  if (grabbed_ && (event->buttons() & Qt::LeftButton)) {
    // Keeps the grab point under the pointer.
    move(event->globalPosition().toPoint() - *grabbed_);
    // From now on, wider text no longer re-centres the popup.
    centred_ = false;
  }
  QFrame::mouseMoveEvent(event);
}

void CProcessingWnd::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) grabbed_.reset();
  QFrame::mouseReleaseEvent(event);
}

}  // namespace trevik::settings
