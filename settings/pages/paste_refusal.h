#pragma once
// An edit takes only the characters its field can hold, and so many: a
// pasted or dropped text holding another character is not taken, and one
// longer than the field is cut. The edit then says so, naming its box,
// once it has put its text back. A key typed that the field cannot take is
// only refused, as any key an edit ignores.
#include <string>

class QLineEdit;

namespace trevik::settings {

class FieldValidator;

void ExplainRefusedPastes(QLineEdit* edit, FieldValidator* chars, std::string box);

}  // namespace trevik::settings
