/*
 * Builds a family's settings sheet and the chooser that opens it. The sheet asks the page maker
 * for each page kind of the family, keeps one tab, one stacked widget and one `pages_` entry per
 * page it gets, and runs each page's `InitPage` only on its first activation. Leaving a page asks
 * its `KillActive`, which can keep the operator on it. Save as and OK first store the pages that
 * were never shown when the family uses defaults, then ask the active page to store for the
 * command, and leave writing and closing to `commands_`. The chooser lists the families and runs
 * the chosen one's sheet modally in its own scope.
 */
#include "settings/sheet/property_sheet.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <filesystem>

#include "settings/sheet/file_prompter.h"
#include "settings/sheet/flat_tab_ctrl.h"
#include "settings/sheet/page_scroller.h"
#include "shared/window_fit/window_fit.h"

namespace trevik::settings {
namespace {

constexpr char kCaption[] = "Device Parameters Setting";

// For a path "dev.eep" the title reads "Device Parameters Setting ( dev.eep )".
QString SheetTitle(const std::string& path) {
  return QString("%1 ( %2 )").arg(kCaption, QString::fromStdString(path));
}

// The 63 x 16 logo drawn in the sheet's lower left corner.
const QPixmap& Logo() {
  // Drawn once, on the first call, and then shared by the painting and by the button row's
  // spacing.
  static const QPixmap logo = [] {
    QPixmap pixmap(63, 16);
    pixmap.fill(QColor(0, 51, 102));
    QPainter painter(&pixmap);
    // A band along the bottom four rows, below the 13-row text rectangle.
    painter.fillRect(0, 12, 63, 4, QColor(0, 153, 204));
    QFont font("Arial");
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, 63, 13), Qt::AlignCenter, "TREVIK");
    return pixmap;
  }();
  return logo;
}

}  // namespace

// A page maker that returns nullptr gets no tab, so tab index i, stack index i and `pages_[i]`
// always name the same page.
CQZTabDemoPropSheet::CQZTabDemoPropSheet(const SheetFamily& family, FilePrompter& prompter, const PageMaker& makePage,
                                         SheetHooks hooks, QWidget* parent)
    : QDialog(parent),
      family_(family),
      prompter_(prompter),
      hooks_(std::move(hooks)),
      commands_(family),
      tabs_(new CFlatTabCtrl(this)),
      stack_(new QStackedWidget(this)) {
  setObjectName("sheet");
  setWindowTitle(SheetTitle(family.params.path));
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->addWidget(tabs_);
  stack_->setFrameStyle(QFrame::Box | QFrame::Raised);
  auto* scroller = new PageScroller(this);
  scroller->setWidget(stack_);
  layout->addWidget(scroller, 1);
  for (PageKind kind : SheetPagesOf(family)) {
    std::unique_ptr<SettingsPage> page = makePage(kind, family, prompter, stack_);
    if (!page) continue;
    tabs_->addTab(page->Title());
    stack_->addWidget(page.get());
    pages_.push_back(std::move(page));
  }
  // Runs parallel to `pages_` and marks each page whose `InitPage` has already run.
  initialised_.assign(pages_.size(), false);

  // From left to right: Save as, Load, OK, CANCEL, clear of the logo.
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 8, 0, 0);
  // 63 + 24 = 87 px keeps the buttons to the right of the logo painted at x = 10.
  buttons->addSpacing(Logo().width() + 24);
  buttons->addStretch(1);
  buttons->addWidget(AddButton("saveAs", "Save as", &CQZTabDemoPropSheet::OnSaveAs));
  buttons->addWidget(AddButton("load", "Load", &CQZTabDemoPropSheet::OnLoad));
  QPushButton* ok = AddButton("ok", "OK", &CQZTabDemoPropSheet::OnOK);
  // The other buttons are not auto-default, so Enter presses only OK.
  ok->setDefault(true);
  buttons->addWidget(ok);
  buttons->addWidget(AddButton("cancel", "CANCEL", &CQZTabDemoPropSheet::OnCancel));
  layout->addLayout(buttons);

  connect(tabs_, &QTabBar::currentChanged, this, &CQZTabDemoPropSheet::OnTabChanged);
  // The first `addTab` changed the current tab before the connect above, so that signal went
  // unseen; the first page is therefore initialised and activated directly here.
  if (!pages_.empty()) Activate(0);
  // As large as its largest page, as far as the screen has room for it and
  // its frame; the buttons below the pages stay on the screen.
  resize(sizeHint().boundedTo(RoomOnScreen(this)));
}

CQZTabDemoPropSheet::~CQZTabDemoPropSheet() = default;

QPushButton* CQZTabDemoPropSheet::AddButton(const QString& name, const QString& text,
                                            void (CQZTabDemoPropSheet::*handler)()) {
  auto* button = new QPushButton(text, this);
  button->setObjectName(name);
  button->setAutoDefault(false);
  connect(button, &QPushButton::clicked, this, handler);
  return button;
}

int CQZTabDemoPropSheet::ActivePageIndex() const { return shown_; }

// `index` must be a valid page index. `InitPage` runs once per page, and `SetActive` runs on every
// activation.
void CQZTabDemoPropSheet::Activate(int index) {
  shown_ = index;
  stack_->setCurrentIndex(index);
  SettingsPage* page = Page(index);
  if (!initialised_[index]) {
    initialised_[index] = true;
    page->InitPage();
  }
  page->SetActive();
}

void CQZTabDemoPropSheet::OnTabChanged(int index) {
  // -1 means the tab row is empty. The same index means nothing changed, such as after a vetoed
  // switch put the tab back.
  if (index < 0 || index == shown_) return;
  // The blocker keeps the reset of the tab row from calling this slot again.
  if (!ActivePage()->KillActive()) {  // the page keeps its tab
    const QSignalBlocker block(tabs_);
    tabs_->setCurrentIndex(shown_);
    return;
  }
  Activate(index);
}

// While the family's file could not be read, the record holds nothing for a
// page that was never shown. Before Save as or OK write the record, each
// such page stores the built-in defaults it shows, as a visit would.
void CQZTabDemoPropSheet::StoreUnshownPages() {
  if (!family_.params.useDefaults) return;
  for (size_t i = 0; i < pages_.size(); ++i) {
    if (initialised_[i]) continue;
    initialised_[i] = true;
    pages_[i]->InitPage();
    // Used here only for its storing step. Its result is not checked, so these pages cannot stop
    // the command.
    pages_[i]->KillActive();
  }
}

void CQZTabDemoPropSheet::OnLoad() {
  const std::optional<std::string> path = prompter_.OpenFile(this, kEepFileRequest);
  // A cancelled prompt or a failed Load leaves the pages and the title as they were.
  if (!path || !commands_.Load(*path)) return;
  // Every page shown so far shows the loaded record, so that none of them
  // stores what it showed before the Load over it when it is shown again.
  for (size_t i = 0; i < pages_.size(); ++i)
    if (initialised_[i]) pages_[i]->ShowRecord();
  // Only the file name goes into the title, so "/a/b/dev.eep" shows as "dev.eep".
  setWindowTitle(SheetTitle(std::filesystem::path(*path).filename().string()));
  if (hooks_.documentTitleChanged) hooks_.documentTitleChanged();
}

void CQZTabDemoPropSheet::OnSaveAs() {
  const std::optional<std::string> chosen = prompter_.SaveFile(this, kEepFileRequest);
  // The prompt comes first, so cancelling it stores nothing from any page.
  if (!chosen || !ActivePage()) return;
  StoreUnshownPages();
  const CommandOutcome outcome = ActivePage()->StoreForCommand(SheetCommand::SaveAs);
  const CommandEnd end = commands_.Finish(SheetCommand::SaveAs, outcome, SaveAsPath(*chosen));
  // The shortcut is offered only when `Finish` reports that the file was written.
  if (end.written && hooks_.offerShortcut) hooks_.offerShortcut(this);
}

void CQZTabDemoPropSheet::OnOK() {
  if (!ActivePage()) return done(Accepted);
  StoreUnshownPages();
  const CommandOutcome outcome = ActivePage()->StoreForCommand(SheetCommand::Ok);
  // When `Finish` does not allow closing, the sheet stays open on the same page.
  if (commands_.Finish(SheetCommand::Ok, outcome).closeSheet) done(Accepted);
}

void CQZTabDemoPropSheet::OnCancel() {
  // Escape and the window's close button also get here, through the `reject` override.
  commands_.Cancel();
  done(Accepted);
}

void CQZTabDemoPropSheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FitToScreen(this);
}

void CQZTabDemoPropSheet::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  QPainter painter(this);
  painter.drawPixmap(10, height() - 22, Logo());
}

void CQZTabDemoPropSheet::mouseDoubleClickEvent(QMouseEvent* event) {
  // Only a right double click on the sheet's bare surface counts, not one on a child control. It
  // enables only the active page's gesture controls.
  if (event->button() == Qt::RightButton && !childAt(event->position().toPoint()) && ActivePage())
    for (QWidget* control : ActivePage()->GestureControls()) control->setEnabled(true);
  QDialog::mouseDoubleClickEvent(event);
}

CSelectDeviceDlg::CSelectDeviceDlg(FilePrompter& prompter, PageMaker makePage, SheetHooks hooks, QWidget* parent)
    : QDialog(parent), prompter_(prompter), makePage_(std::move(makePage)), hooks_(std::move(hooks)),
      m_listFamily(new QListWidget(this)) {
  setWindowTitle("Select Device");
  QFont font("Arial");
  font.setPointSize(8);
  setFont(font);
  m_listFamily->setObjectName("families");
  // The rows follow `SheetFamilies()` in order, so a row number indexes that list directly.
  for (const SheetFamily& family : SheetFamilies()) m_listFamily->addItem(QString::fromUtf8(family.listText.data(), family.listText.size()));
  m_listFamily->setCurrentRow(0);
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("ok");
  ok->setDefault(true);
  auto* close = new QPushButton("Close", this);
  close->setObjectName("close");
  connect(ok, &QPushButton::clicked, this, &CSelectDeviceDlg::OnOK);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_listFamily, &QListWidget::itemDoubleClicked, this, &CSelectDeviceDlg::OnOK);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(m_listFamily, 1);
  auto* column = new QVBoxLayout;
  column->addWidget(ok);
  column->addWidget(close);
  column->addStretch(1);
  layout->addLayout(column);
  resize(260, 120);
}

void CSelectDeviceDlg::OnOK() {
  const int row = m_listFamily->currentRow();
  // The row is -1 when nothing is selected. An out-of-range row runs no sheet, but the chooser
  // still closes.
  if (row >= 0 && row < static_cast<int>(SheetFamilies().size())) {
    // The sheet lives on this stack for the whole of its `exec`, and `sheet_` points to it only
    // during that time.
    CQZTabDemoPropSheet sheet(SheetFamilies()[row], prompter_, makePage_, hooks_);
    sheet_ = &sheet;
    hide();
    sheet.exec();
    sheet_ = nullptr;
  }
  // The base `accept` is called because this class's `accept` override calls `OnOK`, which would
  // call itself again.
  QDialog::accept();
}

}  // namespace trevik::settings
