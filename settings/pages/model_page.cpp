#include "settings/pages/model_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include "settings/pages/field_validator.h"
#include "settings/pages/paste_refusal.h"

namespace trevik::settings {
namespace {

QString Latin1(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }

// A free text (inquiry texts, USB strings) can be any characters up to its
// limit: its edit shows that many of the widest letter whole.
bool IsFreeText(const PageControl& entry) {
  return entry.kind == ControlKind::kEdit &&
         (entry.codec == FieldCodec::kBlankText || entry.codec == FieldCodec::kNulText);
}

// A free text longer than this gets a line of its own under its label.
constexpr int kLongText = 16;

int WidthForChars(const QLineEdit* edit, int chars) {
  const int frame = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
  const QMargins margins = edit->textMargins();
  // The edit keeps 2 pixels each side of its text, and one for the caret.
  return edit->fontMetrics().horizontalAdvance(QString(chars, 'W')) + 2 * frame + 4 + 1 + margins.left() +
         margins.right();
}

}  // namespace

QWidget* ModelPage::Binding::widget() const {
  if (edit) return edit;
  if (list) return list;
  return check;
}

ModelPage::ModelPage(std::unique_ptr<PageModel> model, QWidget* parent)
    : SettingsPage(parent), model_(std::move(model)), bindings_(model_->Controls().size()) {
  BuildLayout();
  auto values = model_->Values();
  for (size_t i = 0; i < bindings_.size(); ++i) bindings_[i].widget()->setEnabled(values[i].enabled);
}

ModelPage::~ModelPage() = default;

QString ModelPage::Title() const { return Latin1(model_->Title()); }

QWidget* ModelPage::BuildControl(const PageControl& entry, Binding& binding) {
  EepKey field = entry.field;
  switch (entry.kind) {
    case ControlKind::kEdit: {
      binding.edit = new QLineEdit(this);
      binding.edit->setMaxLength(entry.limit);
      // A short field's edit is about as wide as its text can grow.
      if (entry.limit <= 4)
        binding.edit->setMaximumWidth(binding.edit->fontMetrics().horizontalAdvance(QString(entry.limit + 2, 'W')));
      else if (IsFreeText(entry))
        binding.edit->setMinimumWidth(WidthForChars(binding.edit, entry.limit));
      binding.validator = new FieldValidator(entry.input, binding.edit);
      binding.edit->setValidator(binding.validator);
      ExplainRefusedPastes(binding.edit, binding.validator,
                           std::string(entry.label.empty() ? entry.group : entry.label));
      connect(binding.edit, &QLineEdit::textEdited, this, [this, field] {
        ReadControls();
        model_->OnTextEdited(field);
        ShowControls();
      });
      break;
    }
    case ControlKind::kList:
      binding.list = new QComboBox(this);
      for (std::string_view item : entry.entries) binding.list->addItem(Latin1(item));
      connect(binding.list, &QComboBox::activated, this, [this, field] {
        ReadControls();
        model_->OnListChosen(field);
        ShowControls();
      });
      break;
    case ControlKind::kCheck: binding.check = new QCheckBox(Latin1(entry.label), this); break;
  }
  QWidget* widget = binding.widget();
  widget->setObjectName(Latin1(EepField(field).key));
  return widget;
}

// The groups in the order of their first control, in two columns of about
// equal height; the page's notes below them.
void ModelPage::BuildLayout() {
  auto entries = model_->Controls();
  std::vector<std::string_view> groups;
  for (const PageControl& entry : entries)
    if (std::find(groups.begin(), groups.end(), entry.group) == groups.end()) groups.push_back(entry.group);

  auto* columns = new QHBoxLayout;
  QVBoxLayout* column[2] = {new QVBoxLayout, new QVBoxLayout};
  columns->addLayout(column[0], 1);
  columns->addLayout(column[1], 1);
  size_t placed = 0;
  for (std::string_view group : groups) {
    auto* box = new QGroupBox(Latin1(group), this);
    auto* grid = new QGridLayout(box);
    int row = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].group != group) continue;
      QWidget* control = BuildControl(entries[i], bindings_[i]);
      if (entries[i].kind == ControlKind::kCheck) {
        grid->addWidget(control, row, 0, 1, 2);
      } else {
        // The control with its unit text right after it, left-aligned.
        auto* line = new QHBoxLayout;
        line->addWidget(control, control->maximumWidth() < QWIDGETSIZE_MAX ? 0 : 1);
        if (!entries[i].suffix.empty()) line->addWidget(new QLabel(Latin1(entries[i].suffix), box));
        if (control->maximumWidth() < QWIDGETSIZE_MAX) line->addStretch(1);
        if (entries[i].label.empty()) {
          grid->addLayout(line, row, 0, 1, 2);
        } else if (IsFreeText(entries[i]) && entries[i].limit > kLongText) {
          grid->addWidget(new QLabel(Latin1(entries[i].label), box), row++, 0, 1, 2);
          grid->addLayout(line, row, 0, 1, 2);
        } else {
          grid->addWidget(new QLabel(Latin1(entries[i].label), box), row, 0);
          grid->addLayout(line, row, 1);
        }
      }
      ++row;
    }
    grid->setColumnStretch(1, 1);
    column[placed * 2 >= entries.size() ? 1 : 0]->addWidget(box);
    placed += static_cast<size_t>(row);
  }
  column[0]->addStretch(1);
  column[1]->addStretch(1);

  auto* page = new QVBoxLayout(this);
  page->addLayout(columns);
  for (std::string_view note : model_->Notes()) page->addWidget(new QLabel(Latin1(note), this));
}

void ModelPage::ReadControls() {
  auto values = model_->Values();
  for (size_t i = 0; i < bindings_.size(); ++i) {
    const Binding& b = bindings_[i];
    if (b.edit) values[i].text = b.edit->text().toLatin1().toStdString();
    if (b.list) values[i].index = b.list->currentIndex();
    if (b.check) values[i].checked = b.check->isChecked();
  }
}

void ModelPage::ShowControls() {
  auto values = model_->Values();
  auto entries = model_->Controls();
  for (size_t i = 0; i < bindings_.size(); ++i) {
    const Binding& b = bindings_[i];
    if (b.edit) {
      QString text = Latin1(values[i].text);
      // A loaded text longer than the edit's limit is shown whole, as the
      // field holds it; it can only shrink back to the limit.
      // Both setters put the caret at the end; it goes back where it was.
      int limit = std::max<int>(entries[i].limit, static_cast<int>(text.size()));
      bool newLimit = b.edit->maxLength() != limit;
      bool newText = b.edit->text() != text;
      int caret = b.edit->cursorPosition();
      if (newLimit) b.edit->setMaxLength(limit);
      if (newText) {
        b.validator->KeepChars(text);
        b.edit->setText(text);
      }
      if (newLimit || newText) b.edit->setCursorPosition(std::min<int>(caret, static_cast<int>(text.size())));
    }
    if (b.list) b.list->setCurrentIndex(values[i].index);
    if (b.check) b.check->setChecked(values[i].checked);
    if (!model_->IsUnlockable(entries[i].field)) b.widget()->setEnabled(values[i].enabled);
  }
}

void ModelPage::InitPage() {
  model_->Init();
  ShowControls();
}

void ModelPage::SetActive() {
  ReadControls();
  model_->SetActive();
  ShowControls();
}

bool ModelPage::KillActive() {
  ReadControls();
  bool leave = model_->KillActive();
  ShowControls();
  FocusRefusedField();
  return leave;
}

CommandOutcome ModelPage::StoreForCommand(SheetCommand command) {
  ReadControls();
  CommandOutcome outcome = model_->StoreForCommand(command);
  ShowControls();
  FocusRefusedField();
  return outcome;
}

// The operator goes on at the number that was refused, its text selected.
void ModelPage::FocusRefusedField() {
  const std::optional<EepKey> field = model_->RefusedField();
  if (!field) return;
  auto* edit = qobject_cast<QLineEdit*>(Control(*field));
  if (!edit) return;
  edit->setFocus(Qt::OtherFocusReason);
  edit->selectAll();
}

void ModelPage::ShowRecord() {
  model_->ShowRecord();
  ShowControls();
}

std::vector<QWidget*> ModelPage::GestureControls() {
  std::vector<QWidget*> controls;
  auto entries = model_->Controls();
  for (size_t i = 0; i < entries.size(); ++i)
    if (model_->IsUnlockable(entries[i].field)) controls.push_back(bindings_[i].widget());
  return controls;
}

QWidget* ModelPage::Control(EepKey field) const {
  auto entries = model_->Controls();
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].field == field) return bindings_[i].widget();
  return nullptr;
}

}  // namespace trevik::settings
