#include "settings/model/page_model.h"

#include <stdexcept>

#include "shared/platform/message_sink.h"

namespace trevik::settings {

PageModel::PageModel(PageKind kind, std::string_view title, std::vector<ControlSpec> specs,
                     DeviceParamRecord& record, const bool& useDefaults)
    : record_(record), useDefaults_(useDefaults), kind_(kind), title_(title), specs_(std::move(specs)),
      values_(specs_.size()) {
  for (size_t i = 0; i < specs_.size(); ++i) values_[i].enabled = !specs_[i].templateDisabled;
}

size_t PageModel::IndexOf(EepKey field) const {
  for (size_t i = 0; i < specs_.size(); ++i)
    if (specs_[i].field == field) return i;
  throw std::out_of_range("no control for the field " + std::string(EepField(field).key));
}

bool PageModel::Has(EepKey field) const {
  for (const ControlSpec& spec : specs_)
    if (spec.field == field) return true;
  return false;
}

ControlValue& PageModel::Value(EepKey field) { return values_[IndexOf(field)]; }
const ControlValue& PageModel::Value(EepKey field) const { return values_[IndexOf(field)]; }

bool PageModel::IsUnlockable(EepKey field) const { return specs_[IndexOf(field)].templateDisabled; }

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
  StorePage();
  std::optional<std::string> problem = RangeProblem();
  if (problem) ShowMessage(*problem);
  return !problem;
}

CommandOutcome PageModel::StoreForCommand(SheetCommand command) {
  StorePage();
  if (std::optional<std::string> problem = RangeProblem())
    return {.message = *problem, .writeFile = false, .keepSheetOpen = true};
  StoreCommandRules(command);
  return {};
}

void PageModel::LoadAll() {
  for (size_t i = 0; i < specs_.size(); ++i) LoadControl(specs_[i], record_, values_[i]);
}

void PageModel::StoreAll() {
  for (size_t i = 0; i < specs_.size(); ++i) StoreControl(specs_[i], values_[i], record_);
}

void PageModel::ShowDefaults() {
  for (size_t i = 0; i < specs_.size(); ++i) ShowDefault(specs_[i], values_[i]);
}

}  // namespace trevik::settings
