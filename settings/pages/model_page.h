#pragma once
// A settings page's window: one widget per control of its model, grouped
// as the model's table says, copied into the model before each step and
// shown from it after.
#include <QWidget>

#include <memory>
#include <vector>

#include "settings/model/page_model.h"
#include "settings/sheet/settings_page.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace trevik::settings {

class FieldValidator;

class ModelPage : public SettingsPage {
 public:
  ModelPage(std::unique_ptr<PageModel> model, QWidget* parent);
  ~ModelPage() override;

  PageKind Kind() const override { return model_->Kind(); }
  QString Title() const override;
  void InitPage() override;
  void SetActive() override;
  bool KillActive() override;
  CommandOutcome StoreForCommand(SheetCommand command) override;
  void ShowRecord() override;
  std::vector<QWidget*> GestureControls() override;

  // The widget of a field's control (its object name is the field's key).
  QWidget* Control(EepKey field) const;

 private:
  struct Binding {
    QLineEdit* edit = nullptr;
    QComboBox* list = nullptr;
    QCheckBox* check = nullptr;
    FieldValidator* validator = nullptr;
    QWidget* widget() const;
  };

  QWidget* BuildControl(const PageControl& entry, Binding& binding);
  void BuildLayout();
  void ReadControls();
  void ShowControls();
  void FocusRefusedField();

  std::unique_ptr<PageModel> model_;
  std::vector<Binding> bindings_;
};

}  // namespace trevik::settings
