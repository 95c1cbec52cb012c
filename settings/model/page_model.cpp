/*
 * Runs a settings page's steps over two parallel vectors, the control table and its values, entry
 * i of one matching entry i of the other. The constructor sizes the values to the table, enables
 * every control that is not template-disabled and resolves each kListOrDefault default from the
 * built-in record. Derived pages override LoadPage, StorePage, RangeProblem and StoreCommandRules.
 * Field lookups go through IndexOf's linear search.
 */
#include "settings/model/page_model.h"

#include <stdexcept>

#include "params/eep/builtin_parameters.h"
#include "shared/platform/message_sink.h"

namespace trevik::settings {

PageModel::PageModel(PageKind kind, std::string_view title, std::vector<PageControl> controls, ChipFamily family,
                     DeviceParamRecord& record, const bool& useDefaults)
    : record_(record), useDefaults_(useDefaults), builtIn_(BuiltInParameters(family)), kind_(kind), title_(title),
      controls_(std::move(controls)), values_(controls_.size()) {
  // values_(controls_.size()) works only because controls_ is declared before values_, so the
  // table has already been moved in when the values are sized.
  for (size_t i = 0; i < controls_.size(); ++i) {
    values_[i].enabled = !controls_[i].templateDisabled;
    PageControl& control = controls_[i];
    // The built-in record's stored byte is read as a list index; the default is -1 when no entry
    // has that index.
    if (control.codec == FieldCodec::kListOrDefault)
      control.defaultIndex = ListIndex(*FieldBytes(builtIn_, control.field), control.entries.size());
  }
}

size_t PageModel::IndexOf(EepKey field) const {
  // The first control on the field wins. A field that is not on the page throws, and Value and
  // IsUnlockable throw with it.
  for (size_t i = 0; i < controls_.size(); ++i)
    if (controls_[i].field == field) return i;
  throw std::out_of_range("no control for the field " + std::string(EepField(field).key));
}

bool PageModel::Has(EepKey field) const {
  for (const PageControl& control : controls_)
    if (control.field == field) return true;
  return false;
}

ControlValue& PageModel::Value(EepKey field) { return values_[IndexOf(field)]; }
const ControlValue& PageModel::Value(EepKey field) const { return values_[IndexOf(field)]; }

bool PageModel::IsUnlockable(EepKey field) const { return controls_[IndexOf(field)].templateDisabled; }

void PageModel::Init() {
  if (useDefaults_)
    ShowDefaults();
  else
    LoadPage();
}

void PageModel::SetActive() {
  if (!useDefaults_) LoadPage();
}

bool PageModel::KillActive() {
  // The page is stored before the range check, so a refused number has already reached the record.
  // refused_ is cleared each time, so RefusedField reports only the latest refusal.
  StorePage();
  std::optional<RangeFault> fault = RangeProblem();
  refused_.reset();
  if (!fault) return true;
  refused_ = fault->field;
  ShowMessage(fault->message);
  return false;
}

CommandOutcome PageModel::StoreForCommand(SheetCommand command) {
  StorePage();
  std::optional<RangeFault> fault = RangeProblem();
  refused_.reset();
  if (fault) {
    refused_ = fault->field;
    return {.message = fault->message, .writeFile = false, .keepSheetOpen = true};
  }
  // The command's own rules run only after a store that passed every range check; a refusal
  // returns before them.
  StoreCommandRules(command);
  return {};
}

void PageModel::LoadAll() {
  for (size_t i = 0; i < controls_.size(); ++i) LoadControl(controls_[i], record_, values_[i]);
}

void PageModel::StoreAll() {
  for (size_t i = 0; i < controls_.size(); ++i) StoreControl(controls_[i], values_[i], record_);
}

void PageModel::ShowDefaults() {
  for (size_t i = 0; i < controls_.size(); ++i) ShowDefault(controls_[i], builtIn_, values_[i]);
}

}  // namespace trevik::settings
