#pragma once
// The two small windows of the CD-image build: the volume-name dialog and
// the "Building Msg" popup that stays on top, without taking the focus,
// while the image is built.
#include <QDialog>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace trevik::settings {

class CVolumeNameDlg : public QDialog {
  Q_OBJECT
 public:
  // Opening it clears the edit and g_volumeName.
  explicit CVolumeNameDlg(QWidget* parent = nullptr);
  void accept() override { OnOK(); }
  // "Build": at most 31 characters go into g_volumeName.
  void OnOK();

 private:
  QLineEdit* m_editVolumeName;
};

class CProcessingWnd : public QWidget {
  Q_OBJECT
 public:
  CProcessingWnd();
  ~CProcessingWnd() override;
  // Shows the popup where it was last left ("Settings"/"X", "Y"), centred
  // when that lies off the screen; true when it is shown.
  bool Create(const QString& caption);
  void SetText(const QString& text);
  // Saves the position and hides the popup.
  void DestroyWindow();

 private:
  QLabel* m_static;
  bool exists_ = false;
};

}  // namespace trevik::settings
