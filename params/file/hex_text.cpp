/*
 * Converts the leading hex digits of a text into a 32-bit integer.
 */
#include "params/file/hex_text.h"

namespace trevik {
namespace {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

int32_t HexTextToInt(std::string_view text) {
  uint32_t value = 0;
  for (char c : text) {
    int digit = HexDigitValue(c);
    if (digit < 0) break;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  // The unsigned sum is reinterpreted as signed: "1A\r" gives 26, and "FFFFFFFF" gives -1.
  return static_cast<int32_t>(value);
}

}  // namespace trevik
