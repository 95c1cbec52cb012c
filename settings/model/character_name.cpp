/*
 * Names a character for a message: line end, carriage return and tab in words, visible ASCII in
 * quotes, any other by its U+ code.
 */
#include "settings/model/character_name.h"

#include <cstdio>

namespace trevik::settings {

std::string CharacterName(char32_t c) {
  switch (c) {
    case '\n': return "a line end";
    case '\r': return "a carriage return";
    case '\t': return "a tab";
    default: break;
  }
  // The blank (0x20) is not in this range, so it is shown as U+0020.
  if (c > 0x20 && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  return code;
}

}  // namespace trevik::settings
