#include "app/operator_message_box.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include "shared/window_fit/window_fit.h"

namespace trevik {
namespace {

constexpr QChar kBreakHere(0x200B);  // a zero-width space: a line may break there

// Room the box needs beside its text: the icon, margins and the frame.
constexpr int kRoomBesideText = 120;
// Rows kept free for the title bar, the OK button and margins.
constexpr int kRowsBesideText = 8;

// Lets a word wider than `width` break after each of its characters, so
// that it wraps instead of running past the box's edge.
QString BreakableLine(const QString& line, const QFontMetrics& metrics, int width) {
  QString out;
  const QStringList words = line.split(' ');
  for (qsizetype w = 0; w < words.size(); ++w) {
    if (w) out += ' ';
    const QString& word = words[w];
    if (metrics.horizontalAdvance(word) <= width) {
      out += word;
      continue;
    }
    for (qsizetype i = 0; i < word.size(); ++i) {
      out += word[i];
      if (!word[i].isHighSurrogate() && i + 1 < word.size()) out += kBreakHere;
    }
  }
  return out;
}

// The rows a line takes at `width`.
int RowsOf(const QString& line, const QFontMetrics& metrics, int width) {
  return std::max(1, (metrics.horizontalAdvance(line) + width - 1) / width);
}

}  // namespace

OperatorMessageBox::OperatorMessageBox(QWidget* parent, const QString& text)
    : QDialog(parent), text_(text), label_(new QLabel(this)) {
  setObjectName("operatorMessage");
  setWindowTitle("Trevik");
  setModal(true);
  const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
  const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  const QFontMetrics metrics = label_->fontMetrics();
  const int width = std::max(200, available.width() - kRoomBesideText);
  const int maxRows = std::max(3, available.height() / metrics.lineSpacing() - kRowsBesideText);

  const QStringList lines = text.split('\n');
  QStringList shown;
  int rows = 0, widest = 0;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const int lineRows = RowsOf(lines[i], metrics, width);
    // The last row left tells how many lines did not fit.
    const bool last = i + 1 == lines.size();
    if (rows + lineRows > maxRows - (last ? 0 : 1)) {
      shown << QString("... and %1 more").arg(lines.size() - i);
      break;
    }
    rows += lineRows;
    widest = std::max(widest, metrics.horizontalAdvance(lines[i]));
    shown << BreakableLine(lines[i], metrics, width);
  }
  label_->setObjectName("text");
  label_->setTextFormat(Qt::PlainText);
  label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label_->setWordWrap(true);
  label_->setText(shown.join('\n'));
  // As wide as its widest line, so that no line that fits is wrapped.
  label_->setMinimumWidth(std::min(widest + 2, width));
  label_->setMaximumWidth(width);

  auto* icon = new QLabel(this);
  icon->setObjectName("icon");
  const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(iconSize, iconSize));
  icon->setAlignment(Qt::AlignTop);
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("ok");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  auto* body = new QHBoxLayout;
  body->addWidget(icon);
  body->addWidget(label_, 1);
  layout->addLayout(body, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  ok->setFocus();
}

QString OperatorMessageBox::ShownText() const { return label_->text().remove(kBreakHere); }

void ShowOperatorMessage(QWidget* parent, const QString& text) {
  OperatorMessageBox box(parent, text);
  box.adjustSize();
  const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
  const QPoint centre = parent ? parent->frameGeometry().center()
                               : (screen ? screen->availableGeometry().center() : QPoint());
  box.move(centre - box.rect().center());
  FitToScreen(&box);
  box.exec();
}

}  // namespace trevik
