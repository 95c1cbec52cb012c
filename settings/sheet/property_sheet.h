#pragma once
// A family's settings sheet: the flat tab row over the family's pages, the
// buttons "Save as", "Load", "OK" and "CANCEL", the logo in the lower left
// corner, and the right double click on the sheet's own surface that
// enables the controls its pages keep disabled.
#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

#include "settings/model/sheet_commands.h"
#include "settings/sheet/settings_page.h"

class QListWidget;
class QPushButton;
class QStackedWidget;

namespace trevik::settings {

class CFlatTabCtrl;
class FilePrompter;

// Builds the page of one kind for the family; nullptr leaves the tab out.
using PageMaker =
    std::function<std::unique_ptr<SettingsPage>(PageKind, const SheetFamily&, FilePrompter&, QWidget* parent)>;
// The factories of the real pages.
PageMaker FamilyPageMaker();

struct SheetHooks {
  // A Load made another file current: the main window rebuilds its title.
  std::function<void()> documentTitleChanged;
  // A Save as wrote g_savedEepPath: the desktop-shortcut offer.
  std::function<void(QWidget* parent)> offerShortcut;
};

class CQZTabDemoPropSheet : public QDialog {
  Q_OBJECT
 public:
  CQZTabDemoPropSheet(const SheetFamily& family, FilePrompter& prompter, const PageMaker& makePage,
                      SheetHooks hooks, QWidget* parent = nullptr);
  ~CQZTabDemoPropSheet() override;

  int PageCount() const { return static_cast<int>(pages_.size()); }
  SettingsPage* Page(int index) const { return pages_[index].get(); }
  int ActivePageIndex() const;
  SettingsPage* ActivePage() const { return Page(ActivePageIndex()); }
  CFlatTabCtrl* TabBar() const { return tabs_; }

  void OnLoad();
  void OnSaveAs();
  void OnOK();
  void OnCancel();

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void reject() override { OnCancel(); }

 private:
  void Activate(int index);
  void OnTabChanged(int index);
  void StoreUnshownPages();
  QPushButton* AddButton(const QString& name, const QString& text, void (CQZTabDemoPropSheet::*handler)());

  const SheetFamily& family_;
  FilePrompter& prompter_;
  SheetHooks hooks_;
  SheetCommands commands_;
  CFlatTabCtrl* tabs_;
  QStackedWidget* stack_;
  std::vector<std::unique_ptr<SettingsPage>> pages_;
  std::vector<bool> initialised_;
  int shown_ = -1;  // the page that is active, whatever the tab row shows
};

// The chooser of "Setting": the four families, row 0 preselected; OK runs
// the chosen family's sheet, and the chooser ends with it.
class CSelectDeviceDlg : public QDialog {
  Q_OBJECT
 public:
  CSelectDeviceDlg(FilePrompter& prompter, PageMaker makePage, SheetHooks hooks, QWidget* parent = nullptr);
  void accept() override { OnOK(); }
  void OnOK();
  // The sheet while it runs (tests drive it).
  CQZTabDemoPropSheet* Sheet() const { return sheet_; }

 private:
  FilePrompter& prompter_;
  PageMaker makePage_;
  SheetHooks hooks_;
  QListWidget* m_listFamily;
  CQZTabDemoPropSheet* sheet_ = nullptr;
};

}  // namespace trevik::settings
