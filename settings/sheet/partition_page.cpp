#include "settings/sheet/partition_page.h"

#include <QCheckBox>
#include <QEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include <cstdio>
#include <functional>
#include <thread>

#include "settings/model/size_display.h"
#include "settings/pages/field_validator.h"
#include "settings/pages/paste_refusal.h"
#include "settings/sheet/build_windows.h"
#include "settings/sheet/file_prompter.h"
#include "shared/platform/message_sink.h"

namespace trevik::settings {
namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }
std::string Std(const QLineEdit* edit) { return edit ? edit->text().toStdString() : std::string(); }

void Show(QWidget* widget, bool enabled) {
  if (widget) widget->setEnabled(enabled);
}

void Put(QLineEdit* edit, const std::string& text) {
  if (edit && edit->text() != Text(text)) edit->setText(Text(text));
}

// The password and hint hold bytes, one per character (Latin-1); typed
// characters are printable ASCII, so an edit of N characters fills N bytes
// and loaded bytes that are no ASCII go back unchanged.
std::string Bytes(const QLineEdit* edit) { return edit->text().toLatin1().toStdString(); }

void PutBytes(QLineEdit* edit, FieldValidator* chars, const std::string& bytes) {
  const QString text = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
  if (edit->text() == text) return;
  chars->KeepChars(text);
  edit->setText(text);
}

void Put(QLabel* label, const std::string& text) {
  if (label) label->setText(Text(text));
}

void Put(QCheckBox* box, bool checked) {
  if (box) box->setChecked(checked);
}

bool Checked(const QCheckBox* box) { return box && box->isChecked(); }

// Refuses every close of the window it watches (its close box, Alt+F4, a
// close asked by the window manager) for as long as it lives.
class CloseRefusal : public QObject {
 public:
  explicit CloseRefusal(QWidget* window) : QObject(window) { window->installEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Close) return false;
    event->ignore();
    return true;
  }
};

// The result of the builder, run on a thread of its own while this thread
// keeps handling its events (the windows keep painting). `ended` runs on
// this thread as soon as the builder has returned, even while a dialog
// opened meanwhile holds this thread in an event loop of its own.
IsoBuildResult BuildWhileWaiting(const IsoBuilder& builder, const IsoBuildParams& params,
                                 const std::function<void()>& ended) {
  IsoBuildResult result;
  QEventLoop loop;
  std::thread worker([&] {
    result = builder(params);
    QMetaObject::invokeMethod(&loop, [&] {
      ended();
      loop.quit();
    }, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  return result;
}

}  // namespace

CPropPartition::CPropPartition(const SheetFamily& family, FilePrompter& prompter, IsoBuilder builder, QWidget* parent)
    : SettingsPage(parent),
      family_(family),
      prompter_(prompter),
      builder_(std::move(builder)),
      model_(PartitionPolicyOf(family.params.chipFamily), family.params.record) {
  setObjectName("partitionPage");
  if (model_.Policy().autorun) popup_ = std::make_unique<CProcessingWnd>();
  Build();
}

// The edits outlive this object's members while the widget base deletes
// them, and losing the focus then ends their editing: nothing of that may
// reach the page any more.
CPropPartition::~CPropPartition() {
  for (QLineEdit* edit : findChildren<QLineEdit*>()) edit->disconnect(this);
}

QCheckBox* CPropPartition::AddCheck(QWidget* parent, const QString& name, const QString& text,
                                    void (PartitionModel::*handler)(PartitionForm&)) {
  auto* box = new QCheckBox(text, parent);
  box->setObjectName(name);
  if (handler) {
    connect(box, &QCheckBox::clicked, this, [this, handler] {
      Collect();
      (model_.*handler)(form_);
      Render();
    });
  }
  return box;
}

QLineEdit* CPropPartition::AddEdit(QWidget* parent, const QString& name, int maxLength) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  if (maxLength > 0) edit->setMaxLength(maxLength);
  return edit;
}

// A note keeps one line, as wide as the longest of the texts it can show,
// so that a change of its text moves nothing around it.
QLabel* CPropPartition::AddNote(QWidget* parent, const QString& name, std::initializer_list<std::string_view> texts) {
  auto* note = new QLabel(parent);
  note->setObjectName(name);
  int width = 0;
  for (std::string_view text : texts)
    width = std::max(width, note->fontMetrics().horizontalAdvance(QString::fromLatin1(text.data(), text.size())));
  note->setMinimumWidth(width);
  if (texts.size() == 1) note->setText(QString::fromLatin1(texts.begin()->data(), texts.begin()->size()));
  return note;
}

// A size display always tells of the path in its edit: an image's size
// follows each change at once; a folder's total, which walks the whole
// tree, is emptied by a change and taken again when the editing ends.
void CPropPartition::FollowPath(QLineEdit* edit, QLabel* display, bool wholeTree) {
  if (!wholeTree) {
    connect(edit, &QLineEdit::textEdited, this,
            [this, edit, display] { display->setText(Text(FileSizeText(PathOf(edit)))); });
    return;
  }
  connect(edit, &QLineEdit::textEdited, display, &QLabel::clear);
  connect(edit, &QLineEdit::editingFinished, this, [this, edit, display] {
    if (display->text().isEmpty()) display->setText(Text(FolderTotalText(PathOf(edit))));
  });
}

void CPropPartition::Build() {
  const PartitionPolicy& policy = model_.Policy();
  auto* grid = new QGridLayout(this);
  const auto sizeEdit = [this](QWidget* parent, const QString& name) {
    QLineEdit* edit = AddEdit(parent, name, 5);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,5}"), edit));
    edit->setMaximumWidth(70);
    return edit;
  };
  const auto sizeRow = [](QGridLayout* g, int row, QLineEdit* edit) {
    g->addWidget(new QLabel("Partition Size", edit->parentWidget()), row, 0);
    auto* line = new QHBoxLayout;
    line->addWidget(edit);
    line->addWidget(new QLabel("MB", edit->parentWidget()));
    line->addStretch(1);
    g->addLayout(line, row, 1, 1, 2);
  };
  const auto folderRow = [this](QGridLayout* g, int row, const QString& label, QLineEdit*& edit, QPushButton*& browse,
                                QLabel*& total, const QString& name) {
    QWidget* parent = g->parentWidget();
    // No limit of its own: a path too long for its field, in bytes, is
    // refused when the page is stored, and is never cut to another folder.
    edit = AddEdit(parent, name + "Folder", 0);
    pathChars_[edit] = new FieldValidator(InputChars::kPathChars, edit);
    edit->setValidator(pathChars_[edit]);
    // Only a paste or a drop brings a control character (or more text than
    // any edit holds): the box says why it kept its text, once the edit has
    // put its text back.
    connect(edit, &QLineEdit::inputRejected, this, [this, edit] {
      const QChar refused = pathChars_.at(edit)->TakeRefused();
      const std::string reason = refused.isNull() ? std::string(kPathRefusal) : PathCharRefusal(refused.unicode());
      QMetaObject::invokeMethod(this, [this, edit, reason] { RefusePath(edit, reason); }, Qt::QueuedConnection);
    });
    browse = new QPushButton(">>", parent);
    browse->setObjectName(name + "Browse");
    browse->setMaximumWidth(32);
    total = new QLabel(parent);
    total->setObjectName(name + "Total");
    total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    total->setMinimumHeight(2 * total->fontMetrics().height());
    g->addWidget(new QLabel(label, parent), row, 0);
    g->addWidget(edit, row, 1);
    g->addWidget(browse, row, 2);
    g->addWidget(total, row + 1, 1, 1, 2);
  };

  int row = 0;
  if (policy.monovol) {
    auto* monovolGroup = new QGroupBox("Monovol Autorun", this);
    auto* m = new QVBoxLayout(monovolGroup);
    monovol_ = AddCheck(monovolGroup, "monovol", "Enable Monovol Autorun", &PartitionModel::OnMonovol);
    m->addWidget(monovol_);
    grid->addWidget(monovolGroup, row, 0);
  }
  if (policy.hidden) {
    auto* hiddenGroup = new QGroupBox(policy.monovol ? "Hidden Block Partition" : "Hidden Block Partition ( K7IX / M3BX )", this);
    auto* h = new QGridLayout(hiddenGroup);
    hiddenSize_ = sizeEdit(hiddenGroup, "hiddenSize");
    sizeRow(h, 0, hiddenSize_);
    grid->addWidget(hiddenGroup, row, 1);
  }
  if (policy.monovol) {
    auto* protectGroup = new QGroupBox("Disk Write Protect", this);
    auto* p = new QVBoxLayout(protectGroup);
    allReadOnly_ = AddCheck(protectGroup, "allReadOnly", "All Partitions Read Only", nullptr);
    p->addWidget(allReadOnly_);
    grid->addWidget(protectGroup, ++row, 0, 1, 2);
  }
  if (policy.monovol || policy.hidden) ++row;
  minNote_ = AddNote(this, "minNote", {kMinNote427, kMinNoteMonovol, kMinNote});
  grid->addWidget(minNote_, row++, 0, 1, 2);

  auto* pub1Group = new QGroupBox("Public Area I ( LUN 0 )", this);
  auto* g1 = new QGridLayout(pub1Group);
  pub1_ = AddCheck(pub1Group, "pub1", "Partition Option", &PartitionModel::OnPub1);
  g1->addWidget(pub1_, 0, 0, 1, 3);
  pub1Size_ = sizeEdit(pub1Group, "pub1Size");
  sizeRow(g1, 1, pub1Size_);
  int r1 = 2;
  if (policy.pub1MayBeZero) {
    g1->addWidget(AddNote(pub1Group, "pub1Note", {kPub1ZeroNote}), r1++, 0, 1, 3);
  }
  folderRow(g1, r1, "Source File Folder", pub1Folder_, pub1Browse_, pub1Total_, "pub1");

  auto* secGroup = new QGroupBox("Security Area", this);
  auto* gs = new QGridLayout(secGroup);
  sec_ = AddCheck(secGroup, "sec", "Partition Option", &PartitionModel::OnSec);
  gs->addWidget(sec_, 0, 0, 1, 3);
  password_ = AddEdit(secGroup, "password", 4);
  password_->setEchoMode(QLineEdit::Password);
  password_->setMaximumWidth(70);
  hint_ = AddEdit(secGroup, "hint", 32);
  passwordChars_ = new FieldValidator(InputChars::kPrintable, password_);
  hintChars_ = new FieldValidator(InputChars::kPrintable, hint_);
  password_->setValidator(passwordChars_);
  hint_->setValidator(hintChars_);
  ExplainRefusedPastes(password_, passwordChars_, "Security Area Login Password");
  ExplainRefusedPastes(hint_, hintChars_, "Security Area Hint");
  gs->addWidget(new QLabel("Login Password", secGroup), 1, 0);
  gs->addWidget(password_, 1, 1);
  gs->addWidget(new QLabel("Hint", secGroup), 2, 0);
  gs->addWidget(hint_, 2, 1, 1, 2);
  secSize_ = sizeEdit(secGroup, "secSize");
  sizeRow(gs, 3, secSize_);
  folderRow(gs, 4, "Source File Folder", secFolder_, secBrowse_, secTotal_, "sec");

  auto* pub2Group = new QGroupBox("Public Area II ( LUN 1 )", this);
  auto* g2 = new QGridLayout(pub2Group);
  pub2_ = AddCheck(pub2Group, "pub2", "Partition Option", &PartitionModel::OnPub2);
  g2->addWidget(pub2_, 0, 0, 1, 2);
  if (policy.readOnlyBox) {
    lun1ReadOnly_ = AddCheck(pub2Group, "lun1ReadOnly", "Partition Read Only", nullptr);
    g2->addWidget(lun1ReadOnly_, 0, 2);
  }
  folderRow(g2, 1, "Source File Folder", pub2Folder_, pub2Browse_, pub2Total_, "pub2");

  grid->addWidget(pub1Group, row, 0);
  grid->addWidget(pub2Group, row++, 1);
  grid->addWidget(secGroup, row, 0);

  if (policy.autorun) {
    auto* autoGroup = new QGroupBox("Autorun Area", this);
    auto* ga = new QGridLayout(autoGroup);
    autorun_ = AddCheck(autoGroup, "autorun", "Partition Option", &PartitionModel::OnAutorun);
    ga->addWidget(autorun_, 0, 0, 1, 3);
    int ra = 1;
    if (policy.cdfs) {
      cdfsOnly_ = AddCheck(autoGroup, "cdfsOnly", "CDFS Only", &PartitionModel::OnCdfsOnly);
      updateSig_ = AddCheck(autoGroup, "updateSig", "CDFS can't be updated by application ( K7 / M3 Only )", nullptr);
      ga->addWidget(cdfsOnly_, ra++, 0, 1, 3);
      ga->addWidget(updateSig_, ra++, 0, 1, 3);
    }
    maxNote_ = AddNote(autoGroup, "maxNote",
                       {kMaxNoteNormal, kMaxNoteMonovol, kMaxNoteNoHidden, kMaxNoteHalf, kMaxNoteCdfs});
    ga->addWidget(maxNote_, ra++, 0, 1, 3);
    folderRow(ga, ra, "Source File Folder", isoFolder_, buildIso_, isoFolderTotal_, "iso");
    buildIso_->setObjectName("buildIso");
    ra += 2;
    QLabel* unusedTotal = nullptr;
    folderRow(ga, ra, "Image File Location", isoFile_, browseIso_, unusedTotal, "image");
    isoFile_->setObjectName("isoFile");
    browseIso_->setObjectName("browseIso");
    isoFileSize_ = unusedTotal;
    isoFileSize_->setObjectName("isoFileSize");
    grid->addWidget(autoGroup, row, 1);
    connect(buildIso_, &QPushButton::clicked, this, &CPropPartition::OnBuildIsoImage);
    connect(browseIso_, &QPushButton::clicked, this, &CPropPartition::OnBrowseIsoFile);
  }
  grid->setRowStretch(row + 1, 1);

  FollowPath(pub1Folder_, pub1Total_, true);
  FollowPath(secFolder_, secTotal_, true);
  FollowPath(pub2Folder_, pub2Total_, true);
  if (policy.autorun) {
    FollowPath(isoFolder_, isoFolderTotal_, true);
    FollowPath(isoFile_, isoFileSize_, false);
  }

  connect(pub1Browse_, &QPushButton::clicked, this,
          [this] { OnBrowseFolder(pub1Folder_, pub1Total_, "Selected Source Directory of Public Area I"); });
  connect(secBrowse_, &QPushButton::clicked, this,
          [this] { OnBrowseFolder(secFolder_, secTotal_, "Selected Source Directory of Security Area"); });
  connect(pub2Browse_, &QPushButton::clicked, this,
          [this] { OnBrowseFolder(pub2Folder_, pub2Total_, "Selected Source Directory of Public Area II"); });
}

void CPropPartition::Collect() {
  form_.pub1 = Checked(pub1_);
  form_.sec = Checked(sec_);
  form_.pub2 = Checked(pub2_);
  form_.lun1ReadOnly = Checked(lun1ReadOnly_);
  form_.autorun = Checked(autorun_);
  form_.monovol = Checked(monovol_);
  form_.allReadOnly = Checked(allReadOnly_);
  form_.cdfsOnly = Checked(cdfsOnly_);
  form_.updateSig = Checked(updateSig_);
  form_.pub1Size = Std(pub1Size_);
  form_.secSize = Std(secSize_);
  form_.hiddenSize = Std(hiddenSize_);
  form_.pub1Folder = PathOf(pub1Folder_);
  form_.secFolder = PathOf(secFolder_);
  form_.pub2Folder = PathOf(pub2Folder_);
  form_.isoFolder = PathOf(isoFolder_);
  form_.isoFile = PathOf(isoFile_);
  form_.password = Bytes(password_);
  form_.hint = Bytes(hint_);
  form_.pub1Total = pub1Total_->text().toStdString();
  form_.secTotal = secTotal_->text().toStdString();
  form_.pub2Total = pub2Total_->text().toStdString();
  if (isoFolderTotal_) form_.isoFolderTotal = isoFolderTotal_->text().toStdString();
  if (isoFileSize_) form_.isoFileSize = isoFileSize_->text().toStdString();
}

void CPropPartition::Render() {
  const PartitionForm& f = form_;
  Put(pub1_, f.pub1);
  Put(sec_, f.sec);
  Put(pub2_, f.pub2);
  Put(lun1ReadOnly_, f.lun1ReadOnly);
  Put(autorun_, f.autorun);
  Put(monovol_, f.monovol);
  Put(allReadOnly_, f.allReadOnly);
  Put(cdfsOnly_, f.cdfsOnly);
  Put(updateSig_, f.updateSig);
  Put(pub1Size_, f.pub1Size);
  Put(secSize_, f.secSize);
  Put(hiddenSize_, f.hiddenSize);
  PutPath(pub1Folder_, f.pub1Folder);
  PutPath(secFolder_, f.secFolder);
  PutPath(pub2Folder_, f.pub2Folder);
  PutPath(isoFolder_, f.isoFolder);
  PutPath(isoFile_, f.isoFile);
  PutBytes(password_, passwordChars_, f.password);
  PutBytes(hint_, hintChars_, f.hint);
  Put(pub1Total_, f.pub1Total);
  Put(secTotal_, f.secTotal);
  Put(pub2Total_, f.pub2Total);
  Put(isoFolderTotal_, f.isoFolderTotal);
  Put(isoFileSize_, f.isoFileSize);
  Put(maxNote_, f.maxNote);
  Put(minNote_, f.minNote);

  Show(pub1_, f.pub1Enabled);
  for (QWidget* w : {static_cast<QWidget*>(pub1Folder_), static_cast<QWidget*>(pub1Browse_)}) Show(w, f.pub1FolderEnabled);
  Show(sec_, f.secEnabled);
  Show(pub2_, f.pub2Enabled);
  Show(autorun_, f.autorunEnabled);
  for (QWidget* w : {static_cast<QWidget*>(secFolder_), static_cast<QWidget*>(secBrowse_),
                     static_cast<QWidget*>(password_), static_cast<QWidget*>(hint_)})
    Show(w, f.secControlsEnabled);
  for (QWidget* w : {static_cast<QWidget*>(pub2Folder_), static_cast<QWidget*>(pub2Browse_),
                     static_cast<QWidget*>(lun1ReadOnly_)})
    Show(w, f.pub2ControlsEnabled);
  Show(isoFolder_, f.autorunControlsEnabled);
  Show(buildIso_, f.autorunControlsEnabled);
  Show(browseIso_, f.imageEnabled);
  Show(isoFile_, f.imageEnabled);
  if (isoFile_) isoFile_->setReadOnly(!f.imageEnabled);
  Show(cdfsOnly_, f.cdfsEnabled);
  Show(updateSig_, f.cdfsEnabled);
  Show(pub1Size_, f.pub1SizeEnabled);
  Show(secSize_, f.secSizeEnabled);
}

// A path is shown as UTF-8; one whose bytes are not, left as shown, goes
// back to the record byte for byte.
void CPropPartition::PutPath(QLineEdit* edit, const std::string& bytes) {
  if (!edit) return;
  const QString text = Text(bytes);
  shownPaths_[edit] = {text, bytes};
  if (edit->text() == text) return;
  pathChars_.at(edit)->KeepChars(text);
  edit->setText(text);
}

std::string CPropPartition::PathOf(const QLineEdit* edit) const {
  if (!edit) return {};
  const auto shown = shownPaths_.find(edit);
  if (shown != shownPaths_.end() && shown->second.first == edit->text()) return shown->second.second;
  return Std(edit);
}

void CPropPartition::InitPage() {
  if (family_.params.useDefaults) model_.PresentDefaults(form_);
  else model_.Load(form_);
  Render();
}

void CPropPartition::SetActive() {
  if (!family_.params.useDefaults) return ShowRecord();
  switch (model_.Policy().defaultsOnActivate) {
    case DefaultsOnActivate::kPresentAgain:
      Collect();
      model_.PresentDefaults(form_);
      Render();
      return;
    case DefaultsOnActivate::kKeepControls:
      return;
    case DefaultsOnActivate::kLoadRecord:
      return ShowRecord();
  }
}

void CPropPartition::ShowRecord() {
  Collect();
  model_.Load(form_);
  Render();
}

// A plan that the page's rules would reset (a missing image, a zero size)
// is not left: the record keeps what it held, the page what the operator
// typed, and the operator goes on in the box to put right. Leaving with
// the reset would let OK on another page write a plan no page showed.
bool CPropPartition::KillActive() {
  Collect();
  DeviceParamRecord& record = family_.params.record;
  const DeviceParamRecord before = record;
  const PartitionStore store = model_.StoreOnLeave(form_);
  const bool stays = store.condition != PartitionCondition::kNone;
  if (stays) record = before;
  Render();
  FocusEdit(store.zeroSizes.empty() ? model_.RefusedEdit(form_) : store.zeroSizes.front());
  if (!store.message.empty()) ShowMessage(store.message);
  return !stays;
}

// A reset plan that the command goes on to write is shown at once, before
// its message: the file then holds what the page shows.
CommandOutcome CPropPartition::StoreForCommand(SheetCommand command) {
  Collect();
  PartitionCommandOutcome outcome = model_.StoreForCommand(form_, command);
  Render();
  if (outcome.planReset && outcome.writeFile) {
    ShowRecord();
    return outcome;
  }
  const PartitionEdit refused = model_.RefusedEdit(form_);
  FocusEdit(refused ? refused : outcome.zeroSizes.empty() ? nullptr : outcome.zeroSizes.front());
  return outcome;
}

// The operator goes on at a size or path to put right, its text selected.
void CPropPartition::FocusEdit(PartitionEdit member) {
  if (!member) return;
  for (QLineEdit* edit : findChildren<QLineEdit*>()) {
    if (MemberOf(edit) != member) continue;
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
  }
}

PartitionEdit CPropPartition::MemberOf(const QLineEdit* edit) const {
  const std::pair<PartitionEdit, const QLineEdit*> edits[] = {
      {&PartitionForm::pub1Size, pub1Size_},     {&PartitionForm::secSize, secSize_},
      {&PartitionForm::hiddenSize, hiddenSize_}, {&PartitionForm::pub1Folder, pub1Folder_},
      {&PartitionForm::secFolder, secFolder_},   {&PartitionForm::pub2Folder, pub2Folder_},
      {&PartitionForm::isoFolder, isoFolder_},   {&PartitionForm::isoFile, isoFile_}};
  for (const auto& [member, shown] : edits)
    if (shown && shown == edit) return member;
  return nullptr;
}

void CPropPartition::RefusePath(const QLineEdit* edit, const std::string& reason) const {
  const PartitionEdit box = MemberOf(edit);
  ShowMessage(NamedMessage({&box, 1}, reason));
}

bool CPropPartition::TakePath(QLineEdit* edit, const std::string& path) {
  if (path.size() > kMaxPathBytes) {
    RefusePath(edit, std::string(kPathRefusal));
    return false;
  }
  if (const unsigned char c = FirstControlChar(path)) {
    RefusePath(edit, PathCharRefusal(c));
    return false;
  }
  pathChars_.at(edit)->KeepChars({});
  edit->setText(Text(path));
  return true;
}

std::optional<std::string> CPropPartition::PickFolder(QLineEdit* edit, QLabel* total, const QString& title) {
  const std::optional<std::string> folder = prompter_.Folder(nullptr, title);
  if (!folder || !TakePath(edit, *folder)) return std::nullopt;
  std::printf("Selected Folder: %s\n", folder->c_str());
  std::fflush(stdout);
  total->setText(Text(FolderTotalText(*folder)));
  return folder;
}

void CPropPartition::OnBrowseFolder(QLineEdit* edit, QLabel* total, const QString& title) {
  PickFolder(edit, total, title);
}

void CPropPartition::OnBrowseIsoFile() {
  isoFolderTotal_->setText(Text(FolderTotalText(PathOf(isoFolder_))));
  const std::optional<std::string> image = prompter_.OpenFile(this, kIsoFileRequest);
  const std::string size = image ? FileSizeText(*image) : std::string();
  if (size.empty() || !TakePath(isoFile_, *image)) {
    isoFile_->clear();
    isoFileSize_->clear();
    return;
  }
  isoFileSize_->setText(Text(size));
}

void CPropPartition::ClearAutorunDisplays() {
  isoFolder_->clear();
  isoFolderTotal_->clear();
  isoFile_->clear();
  isoFileSize_->clear();
}

void CPropPartition::OnBuildIsoImage() {
  const std::optional<std::string> folder =
      PickFolder(isoFolder_, isoFolderTotal_, "Selected Source Directory of Autorun Area");
  if (!folder) return;

  const auto cancel = [this](const char* message) {
    ClearAutorunDisplays();
    ShowMessage(message);
  };
  const std::optional<std::string> image = prompter_.SaveFile(this, kIsoFileRequest);
  if (!image) return cancel(kBuildCanceled);
  if (!TakePath(isoFile_, *image)) return ClearAutorunDisplays();
  isoFileSize_->clear();  // the size of an earlier image is not this one's
  CVolumeNameDlg volume(this);
  if (volume.exec() != QDialog::Accepted) return cancel(kBuildCanceled);
  if (image->empty()) return cancel(kBuildFailed);
  if (const std::string refusal = IsoBuildRefusal(*folder, *image); !refusal.empty())
    return cancel(refusal.c_str());

  popup_->Create(kBuildingCaption);
  popup_->SetText(kBuildingText);
  // The operator waits for the build: the sheet takes no input and cannot
  // be closed until the image is done; then the popup goes at once.
  QWidget* sheet = window();
  sheet->setEnabled(false);
  auto* refusal = new CloseRefusal(sheet);
  const IsoBuildResult result = BuildWhileWaiting(builder_, MakeIsoBuildParams(*folder, *image), [&] {
    delete refusal;
    sheet->setEnabled(true);
    popup_->DestroyWindow();
  });
  if (!result.ok) {
    ClearAutorunDisplays();
    ShowMessage(std::string(kBuildFailed) + (result.error.empty() ? "" : "\n" + result.error));
    return;
  }
  isoFileSize_->setText(Text(FileSizeText(*image)));
}

std::unique_ptr<SettingsPage> MakePartitionPage(const SheetFamily& family, FilePrompter& prompter, QWidget* parent) {
  return std::make_unique<CPropPartition>(family, prompter, DiskImageBuilder(), parent);
}

}  // namespace trevik::settings
