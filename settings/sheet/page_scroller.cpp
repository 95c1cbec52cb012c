#include "settings/sheet/page_scroller.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>

#include <algorithm>

namespace trevik::settings {
namespace {

QRect PlaceIn(const QWidget* content, const QWidget* widget) {
  return QRect(widget->mapTo(content, QPoint(0, 0)), widget->size());
}

// The control with the labels that name it: one whose buddy it is, those
// left of it on its row in the same group, and the group's title above,
// as long as the title and the control fit in `room` one above the other.
QRect LabelledArea(const QWidget* content, QWidget* control, int room) {
  QRect area = PlaceIn(content, control);
  const QRect own = area;
  QWidget* group = control->parentWidget();
  if (!group) return area;
  if (qobject_cast<QGroupBox*>(group)) {
    const QRect frame = PlaceIn(content, group);
    area.setLeft(std::min(area.left(), frame.left()));
    if (own.bottom() - frame.top() < room) area.setTop(std::min(area.top(), frame.top()));
  }
  for (QLabel* label : group->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
    if (label->isHidden()) continue;
    const QRect place = PlaceIn(content, label);
    const bool onTheRow = place.top() <= own.bottom() && place.bottom() >= own.top() && place.right() < own.left();
    if (label->buddy() == control || onTheRow) area |= place;
  }
  return area;
}

}  // namespace

PageScroller::PageScroller(QWidget* parent) : QScrollArea(parent) {
  setObjectName("pageScroller");
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  qApp->installEventFilter(this);
}

QSize PageScroller::sizeHint() const { return widget() ? widget()->sizeHint() : QScrollArea::sizeHint(); }

void PageScroller::ShowControl(QWidget* control) {
  QWidget* content = widget();
  if (!content || !control || !content->isAncestorOf(control)) return;
  QRect area = LabelledArea(content, control, viewport()->height());
  area.setWidth(std::min(area.width(), viewport()->width()));
  area.setHeight(std::min(area.height(), viewport()->height()));
  ensureVisible(area.center().x(), area.center().y(), area.width() / 2 + 1, area.height() / 2 + 1);
}

// A click gives the focus where the pointer already is: the page does not
// move under it, or the release would miss the control pressed.
bool PageScroller::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn && static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason)
    if (auto* control = qobject_cast<QWidget*>(watched); control && control == QApplication::focusWidget())
      ShowControl(control);
  return QScrollArea::eventFilter(watched, event);
}

// Tab moves the focus as anywhere in the sheet; the focus event brings the
// control into view. The scroll area's own rule, the control's far edge in
// view, would push a wide control's label out of view again.
bool PageScroller::focusNextPrevChild(bool next) { return QWidget::focusNextPrevChild(next); }

}  // namespace trevik::settings
