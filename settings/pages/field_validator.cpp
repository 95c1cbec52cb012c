/*
 * Checks each character of an edit's text against its field's input class, or against the
 * characters kept from the text last loaded. The first failing character is remembered for
 * TakeRefused.
 */
#include "settings/pages/field_validator.h"

#include "params/precheck/volume_label.h"

namespace trevik::settings {

bool FieldValidator::Accepts(QChar c) const {
  char16_t u = c.unicode();
  switch (input_) {
    case InputChars::kDigits: return u >= '0' && u <= '9';
    case InputChars::kHex: return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
    case InputChars::kPrintable: return u >= 0x20 && u <= 0x7E;
    case InputChars::kPathChars: return !c.isNull() && c.category() != QChar::Other_Control;
    // Anything above 0x7E is refused before the narrowing cast, so U+0141 is not cut down to 0x41,
    // 'A'.
    case InputChars::kVolumeLabel: return u <= 0x7E && FatLabelChar(static_cast<unsigned char>(u));
  }
  return false;
}

// Keeps each character the class refuses only once.
void FieldValidator::KeepChars(const QString& loaded) {
  kept_.clear();
  for (QChar c : loaded)
    if (!Accepts(c) && !kept_.contains(c)) kept_ += c;
}

QValidator::State FieldValidator::validate(QString& text, int&) const {
  for (QChar c : text) {
    if (Accepts(c) || kept_.contains(c)) continue;
    refused_ = c;
    return Invalid;
  }
  return Acceptable;
}

}  // namespace trevik::settings
