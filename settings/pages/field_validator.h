#pragma once
#include <QValidator>

#include <utility>

#include "settings/model/page_controls.h"

namespace trevik::settings {

// Lets an edit take only the characters its field accepts (printable
// ASCII, decimal or hexadecimal digits), plus those it was loaded with, so
// a field holding other bytes can still be edited around them.
class FieldValidator : public QValidator {
 public:
  FieldValidator(InputChars input, QObject* parent) : QValidator(parent), input_(input) {}
  void KeepChars(const QString& loaded);
  State validate(QString& text, int& position) const override;
  // The character that made the last refused text invalid, once; a null
  // character when the validator refused nothing since.
  QChar TakeRefused() { return std::exchange(refused_, QChar()); }
  InputChars Input() const { return input_; }

 private:
  bool Accepts(QChar c) const;

  InputChars input_;
  QString kept_;
  mutable QChar refused_;
};

}  // namespace trevik::settings
