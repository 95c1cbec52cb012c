/*
 * Turns up to `width` characters of hexadecimal text into a 16-bit word, stopping at a blank or a
 * NUL.
 */
#include "engine/info/parse_hex_word.h"

namespace trevik {

uint16_t ParseHexWord(const char* text, unsigned width) {
  uint16_t value = 0;
  for (unsigned i = 0; i < width && text[i] != '\0' && text[i] != ' '; ++i) {
    const char c = text[i];
    // For example, "1A2b" goes 1, 26, 418, 6699, which is 0x1A2B.
    const int digit = c <= '9' ? c - '0' : c <= 'F' ? c - 'A' + 10 : c - 'a' + 10;
    value = static_cast<uint16_t>(value * 16 + digit);
  }
  return value;
}

}  // namespace trevik
