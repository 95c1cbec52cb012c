#pragma once
// The pages scroll within the sheet on a screen too small for them. A
// control that takes the focus from the keyboard or from the program (a
// refusal puts the operator in the box to correct) comes into view with its
// label: the whole row when it fits, else its start, where the label is.
#include <QScrollArea>

namespace trevik::settings {

class PageScroller : public QScrollArea {
 public:
  explicit PageScroller(QWidget* parent);
  // Room to show the largest page whole.
  QSize sizeHint() const override;
  // Scrolls so that `control`, a widget of the page, shows with its label.
  void ShowControl(QWidget* control);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool focusNextPrevChild(bool next) override;
};

}  // namespace trevik::settings
