#pragma once
// How a message names a character the operator may not see or tell apart:
// "a line end", "a tab", "a carriage return", a printable ASCII character
// in quotes ('/'), any other by its code (U+0007, U+007F, U+00FC).
#include <string>

namespace trevik::settings {

std::string CharacterName(char32_t c);

}  // namespace trevik::settings
