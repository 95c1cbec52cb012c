#pragma once
#include <QValidator>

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

 private:
  bool Accepts(QChar c) const;

  InputChars input_;
  QString kept_;
};

}  // namespace trevik::settings
