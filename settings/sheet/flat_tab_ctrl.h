#pragma once
// The sheet's tab row: flat, bevelled tabs with hot tracking under the
// mouse, the selected tab raised onto the page frame. When the tabs do not
// fit, the row's scroll arrows follow the first visible tab through a flat
// up-down state, so the arrow at its bound shows disabled.
#include <QTabBar>

#include "settings/model/flat_spin_state.h"

class QToolButton;

namespace trevik::settings {

class CFlatTabCtrl : public QTabBar {
  Q_OBJECT
 public:
  explicit CFlatTabCtrl(QWidget* parent = nullptr);

  int HotTab() const { return hot_; }
  const CFlatSpinButtonCtrl& Arrows() const { return arrows_; }
  // The first tab, the last not counted, whose left edge is in view.
  int FirstVisibleTab() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void tabLayoutChange() override;

 private:
  enum class Outline { kNormal, kHot, kSelected };
  void DrawTab(QPainter& painter, int index, Outline outline) const;
  void FollowArrows();

  int hot_ = -1;
  CFlatSpinButtonCtrl arrows_;
};

}  // namespace trevik::settings
