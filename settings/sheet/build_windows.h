#pragma once
// The two small windows of the CD-image build: the volume-name dialog and
// the "Building Msg" popup that stays on top, without taking the focus,
// while the image is built.
#include <QDialog>
#include <QFrame>
#include <QPoint>

#include <optional>

class QLabel;
class QLineEdit;

namespace trevik::settings {

class CVolumeNameDlg : public QDialog {
  Q_OBJECT
 public:
  // Opening it clears the edit and g_volumeName. It is wide enough for its
  // title; the edit takes 32 characters.
  explicit CVolumeNameDlg(QWidget* parent = nullptr);
  void accept() override { OnOK(); }
  // "Build": at most 31 characters go into g_volumeName.
  void OnOK();

 private:
  QLineEdit* m_editVolumeName;
};

// The popup draws its own caption bar, so that no window manager gives it
// buttons to minimise, maximise or close it; it is dragged by that bar.
class CProcessingWnd : public QFrame {
  Q_OBJECT
 public:
  CProcessingWnd();
  ~CProcessingWnd() override;
  // Shows the popup where it was last left ("Settings"/"X", "Y"), centred
  // when that lies off the screen; true when it is shown.
  bool Create(const QString& caption);
  // One line of text, never wrapped: the popup widens to show it whole.
  void SetText(const QString& text);
  // Saves the position and hides the popup.
  void DestroyWindow();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void Centre();

  QLabel* caption_;
  QLabel* m_static;
  bool exists_ = false;
  bool centred_ = false;            // placed by Create in the screen's middle
  std::optional<QPoint> grabbed_;   // where the caption was pressed, while dragged
};

}  // namespace trevik::settings
