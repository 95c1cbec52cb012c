#pragma once
// A settings page without its window: the values its controls show, the
// record they edit and the page's steps (first activation, set-active,
// kill-active, the sheet's commands). The view copies its controls into
// Values() before a step and shows Values() after it.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "params/device_param_record.h"
#include "settings/model/page_controls.h"
#include "settings/model/sheet_command.h"

namespace trevik::settings {

// A number outside its range: the edit to put right and what the operator
// is told, naming it.
struct RangeFault {
  EepKey field;
  std::string message;
};

class PageModel {
 public:
  // `family` chooses the built-in parameters the page shows while the
  // family's file could not be read.
  PageModel(PageKind kind, std::string_view title, std::vector<PageControl> controls, ChipFamily family,
            DeviceParamRecord& record, const bool& useDefaults);
  virtual ~PageModel() = default;
  PageModel(const PageModel&) = delete;
  PageModel& operator=(const PageModel&) = delete;

  PageKind Kind() const { return kind_; }
  std::string_view Title() const { return title_; }
  std::span<const PageControl> Controls() const { return controls_; }
  std::span<ControlValue> Values() { return values_; }
  // Fixed texts the page shows under its controls.
  virtual std::span<const std::string_view> Notes() const { return {}; }

  bool Has(EepKey field) const;
  ControlValue& Value(EepKey field);
  const ControlValue& Value(EepKey field) const;

  // First activation: the built-in defaults while the family's file could
  // not be read (the record stays untouched), else the record.
  void Init();
  // Shows the record again, but while the family's file could not be read
  // the page keeps what it shows from one visit to the next.
  virtual void SetActive();
  // Stores the page; false keeps the page active, the operator told why.
  bool KillActive();
  // Stores the page for Save as or OK; a value outside the page's ranges
  // stops the command as leaving the page would be refused.
  CommandOutcome StoreForCommand(SheetCommand command);
  // The edit whose number refused the last KillActive or StoreForCommand.
  std::optional<EepKey> RefusedField() const { return refused_; }
  // The record shown by the loading rules of a page whose defaults flag is
  // clear; nothing is taken from the controls.
  void ShowRecord() { LoadPage(); }

  // The operator chose a list entry or changed an edit's text.
  virtual void OnListChosen(EepKey) {}
  virtual void OnTextEdited(EepKey) {}

  // The template-disabled controls the sheet's unlock gesture enables; the
  // page's own enabling rules never touch them.
  virtual bool IsUnlockable(EepKey field) const;

 protected:
  // The page's loading and storing rules; by default every control by
  // its codec.
  virtual void LoadPage() { LoadAll(); }
  virtual void StorePage() { StoreAll(); }
  // The range checks of the page's number edits, made whenever it is stored.
  virtual std::optional<RangeFault> RangeProblem() const { return std::nullopt; }
  // The command's own rules after the page was stored.
  virtual void StoreCommandRules(SheetCommand) {}

  void LoadAll();
  void StoreAll();
  void ShowDefaults();
  size_t IndexOf(EepKey field) const;

  DeviceParamRecord& record_;
  const bool& useDefaults_;
  const DeviceParamRecord& builtIn_;

 private:
  PageKind kind_;
  std::string_view title_;
  std::vector<PageControl> controls_;
  std::vector<ControlValue> values_;
  std::optional<EepKey> refused_;
};

}  // namespace trevik::settings
