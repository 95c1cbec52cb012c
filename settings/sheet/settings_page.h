#pragma once
// The one interface through which every settings page joins a family's
// sheet. A page is a thin Qt view over a Qt-free model of its record
// fields; the sheet only ever talks to this interface.
#include <QString>
#include <QWidget>

#include <memory>
#include <string_view>
#include <vector>

#include "settings/model/sheet_command.h"
#include "settings/model/sheet_family.h"

namespace trevik::settings {

class FilePrompter;  // the file dialogs, scriptable in tests

class SettingsPage : public QWidget {
 public:
  using QWidget::QWidget;
  ~SettingsPage() override = default;

  virtual PageKind Kind() const = 0;
  // The tab text.
  virtual QString Title() const = 0;

  // First time the page is shown: builds its initial state (defaults when
  // the family's defaults flag is set, else the record).
  virtual void InitPage() = 0;
  // The page becomes active (after InitPage on the first activation).
  virtual void SetActive() = 0;
  // The operator leaves the page for another: checks and stores it into the
  // record. False vetoes the switch (the page has told the operator why).
  virtual bool KillActive() = 0;

  // Save as or OK read the active page: its storing steps without the
  // framework checks made on leaving a page, plus the command's own rules.
  virtual CommandOutcome StoreForCommand(SheetCommand command) = 0;
  // Load shows the record just read: the page's loading rules as with the
  // defaults flag clear, taking nothing from the controls first.
  virtual void ShowRecord() = 0;
  // The controls the sheet's unlock gesture enables on this page.
  virtual std::vector<QWidget*> GestureControls() { return {}; }
};

// The factories, one per page kind, each defined beside its view. The
// partition page also builds CD images and so takes the prompter.
std::unique_ptr<SettingsPage> MakeVendorPage(const SheetFamily& family, QWidget* parent);
std::unique_ptr<SettingsPage> MakeTestPage(const SheetFamily& family, QWidget* parent);
std::unique_ptr<SettingsPage> MakeHubPage(const SheetFamily& family, QWidget* parent);
std::unique_ptr<SettingsPage> MakePartitionPage(const SheetFamily& family, FilePrompter& prompter,
                                                QWidget* parent);

}  // namespace trevik::settings
