/*
 * Paints the tab row itself and keeps its scroll arrows in step with a spin-button state. Mouse
 * moves set hot_, and paintEvent reads it to mark the tab under the pointer; leaving the bar or
 * changing tabs clears it. After each arrow click, layout change or tab change, FollowArrows
 * resets the state's range, passes it the first visible tab, and enables or disables the two
 * arrows from its bounds.
 */
#include "settings/sheet/flat_tab_ctrl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace trevik::settings {

CFlatTabCtrl::CFlatTabCtrl(QWidget* parent) : QTabBar(parent) {
  setMouseTracking(true);
  setDrawBase(false);
  setExpanding(false);
  setUsesScrollButtons(true);
  setElideMode(Qt::ElideNone);
  // The scroll arrows are the bar's tool-button children. Each click re-reads which tab is first
  // in view.
  for (QToolButton* arrow : findChildren<QToolButton*>()) {
    arrow->setAutoRaise(true);
    connect(arrow, &QToolButton::clicked, this, [this] { FollowArrows(); });
  }
  connect(this, &QTabBar::currentChanged, this, [this] {
    hot_ = -1;
    FollowArrows();
  });
}

// A tab scrolled off to the left has a negative left edge. Example: tab 0 at -40 and tab 1 at 30
// gives 1. The last tab is never tested, so the result is 0 when no earlier tab qualifies.
int CFlatTabCtrl::FirstVisibleTab() const {
  for (int i = 0; i + 1 < count(); ++i)
    if (tabRect(i).left() >= 0) return i;
  return 0;
}

void CFlatTabCtrl::tabLayoutChange() {
  QTabBar::tabLayoutChange();
  FollowArrows();
}

void CFlatTabCtrl::FollowArrows() {
  // The range runs from 0 to the last index; an empty bar gives 0..0.
  arrows_.ReadControlState(0, std::max(0, count() - 1), arrows_.Position());
  arrows_.DeltaPos(FirstVisibleTab(), 0);
  const QList<QToolButton*> buttons = findChildren<QToolButton*>();
  // The arrows are touched only when both exist and are shown.
  if (buttons.size() != 2 || !buttons[0]->isVisible()) return;
  buttons[0]->setEnabled(!arrows_.DecreaseDisabled());
  buttons[1]->setEnabled(!arrows_.IncreaseDisabled());
}

void CFlatTabCtrl::mouseMoveEvent(QMouseEvent* event) {
  const int tab = tabAt(event->position().toPoint());
  if (tab != hot_) {
    hot_ = tab;
    update();
  }
  QTabBar::mouseMoveEvent(event);
}

void CFlatTabCtrl::leaveEvent(QEvent* event) {
  hot_ = -1;
  update();
  QTabBar::leaveEvent(event);
}

void CFlatTabCtrl::DrawTab(QPainter& painter, int index, Outline outline) const {
  // Example: a 60x20 tab rect becomes 58x18. A selected tab becomes 62x21, reaching 1 px down over
  // the frame line.
  QRect r = tabRect(index).adjusted(1, 2, -1, 0);
  if (outline == Outline::kSelected) r.adjust(-2, -2, 2, 1);
  const QPalette& pal = palette();
  painter.fillRect(r, pal.button());
  // Highlight up the left edge, a bevel, along the top; the right-hand
  // edge in shadow, dark shadow for the hot tab.
  painter.setPen(pal.color(QPalette::Light));
  painter.drawLine(r.left(), r.bottom(), r.left(), r.top() + 2);
  painter.drawLine(r.left(), r.top() + 2, r.left() + 2, r.top());
  painter.drawLine(r.left() + 2, r.top(), r.right() - 2, r.top());
  painter.setPen(pal.color(outline == Outline::kHot ? QPalette::Shadow : QPalette::Dark));
  painter.drawLine(r.right() - 2, r.top(), r.right(), r.top() + 2);
  painter.drawLine(r.right(), r.top() + 2, r.right(), r.bottom());
  painter.setPen(pal.color(outline == Outline::kHot ? QPalette::Highlight : QPalette::ButtonText));
  painter.drawText(r.translated(1, 1), Qt::AlignCenter, tabText(index));
  if (outline == Outline::kSelected && hasFocus()) {
    painter.setPen(QPen(pal.color(QPalette::ButtonText), 1, Qt::DotLine));
    painter.drawRect(r.adjusted(3, 3, -4, -3));
  }
}

void CFlatTabCtrl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().button());
  // The page frame's top line, with a gap under the selected tab.
  const QRect selected = currentIndex() >= 0 ? tabRect(currentIndex()).adjusted(-1, 0, 1, 0) : QRect();
  painter.setPen(palette().color(QPalette::Light));
  const int y = height() - 1;
  painter.drawLine(0, y, selected.isNull() ? width() : selected.left(), y);
  if (!selected.isNull()) painter.drawLine(selected.right(), y, width(), y);
  for (int i = 0; i < count(); ++i)
    if (i != currentIndex()) DrawTab(painter, i, i == hot_ ? Outline::kHot : Outline::kNormal);
  if (currentIndex() >= 0) DrawTab(painter, currentIndex(), Outline::kSelected);
}

}  // namespace trevik::settings
