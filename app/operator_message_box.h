#pragma once
// The box that shows the operator a message: titled "Trevik", with the
// warning icon and an OK button, and always whole on the screen. A line
// that fits the screen's width is never wrapped; a longer one wraps, a word
// too long for a line (a path, a long name) breaks inside itself instead of
// being cut at the box's edge; a message of more lines than the screen
// holds shows its first lines and how many more there are.
#include <QDialog>
#include <QString>

class QLabel;

namespace trevik {

class OperatorMessageBox : public QDialog {
  Q_OBJECT
 public:
  OperatorMessageBox(QWidget* parent, const QString& text);
  // The message as given, and the text the box shows for it.
  QString Text() const { return text_; }
  QString ShownText() const;

 private:
  QString text_;
  QLabel* label_;
};

// Shows `text` in an OperatorMessageBox and waits for the operator's OK.
void ShowOperatorMessage(QWidget* parent, const QString& text);

}  // namespace trevik
