#pragma once
// The "Partition Setting" page of every family: a thin view over the
// partition model. The family's policy decides which groups it shows.
#include <QString>

#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/model/iso_build_job.h"
#include "settings/model/partition_model.h"
#include "settings/sheet/settings_page.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace trevik::settings {

class CProcessingWnd;
class FieldValidator;

class CPropPartition : public SettingsPage {
  Q_OBJECT
 public:
  CPropPartition(const SheetFamily& family, FilePrompter& prompter, IsoBuilder builder, QWidget* parent = nullptr);
  ~CPropPartition() override;

  PageKind Kind() const override { return PageKind::PartitionSetting; }
  QString Title() const override { return QStringLiteral("Partition Setting"); }
  void InitPage() override;
  void SetActive() override;
  bool KillActive() override;
  CommandOutcome StoreForCommand(SheetCommand command) override;
  void ShowRecord() override;

  CProcessingWnd& Popup() const { return *popup_; }

  void OnBrowseFolder(QLineEdit* edit, QLabel* total, const QString& title);
  void OnBrowseIsoFile();
  void OnBuildIsoImage();

 private:
  void Build();
  QCheckBox* AddCheck(QWidget* parent, const QString& name, const QString& text,
                      void (PartitionModel::*handler)(PartitionForm&));
  // maxLength 0: no limit of the edit's own.
  QLineEdit* AddEdit(QWidget* parent, const QString& name, int maxLength);
  QLabel* AddNote(QWidget* parent, const QString& name, std::initializer_list<std::string_view> texts);
  void FollowPath(QLineEdit* edit, QLabel* display, bool wholeTree);
  void Collect();
  void Render();
  void PutPath(QLineEdit* edit, const std::string& bytes);
  std::string PathOf(const QLineEdit* edit) const;
  void ClearAutorunDisplays();
  void FocusEdit(PartitionEdit member);
  // The form's member that `edit` shows (nullptr for none).
  PartitionEdit MemberOf(const QLineEdit* edit) const;
  // A chosen path goes into its edit unless it is too long for its field or
  // holds a control character; then a message naming the box says why.
  bool TakePath(QLineEdit* edit, const std::string& path);
  // A message naming the path's box and why its path was not taken.
  void RefusePath(const QLineEdit* edit, const std::string& reason) const;
  // The shell's folder browser for one edit and its total; the folder taken.
  std::optional<std::string> PickFolder(QLineEdit* edit, QLabel* total, const QString& title);

  const SheetFamily& family_;
  FilePrompter& prompter_;
  IsoBuilder builder_;
  PartitionModel model_;
  PartitionForm form_;
  std::unique_ptr<CProcessingWnd> popup_;
  // What each path edit was last given: the text shown and the bytes behind it.
  std::map<const QLineEdit*, std::pair<QString, std::string>> shownPaths_;
  // The path edits take no control character, but keep those they were loaded with.
  std::map<const QLineEdit*, FieldValidator*> pathChars_;

  QCheckBox *pub1_, *sec_, *pub2_, *lun1ReadOnly_ = nullptr, *autorun_ = nullptr;
  QCheckBox *monovol_ = nullptr, *allReadOnly_ = nullptr, *cdfsOnly_ = nullptr, *updateSig_ = nullptr;
  QLineEdit *pub1Size_, *secSize_, *hiddenSize_ = nullptr;
  QLineEdit *pub1Folder_, *secFolder_, *pub2Folder_, *isoFolder_ = nullptr, *isoFile_ = nullptr;
  QLineEdit *password_, *hint_;
  FieldValidator *passwordChars_, *hintChars_;
  QPushButton *pub1Browse_, *secBrowse_, *pub2Browse_, *buildIso_ = nullptr, *browseIso_ = nullptr;
  QLabel *pub1Total_, *secTotal_, *pub2Total_, *isoFolderTotal_ = nullptr, *isoFileSize_ = nullptr;
  QLabel *maxNote_ = nullptr, *minNote_;
};

}  // namespace trevik::settings
