/*
 * Parses a leading signed decimal number, clamping at the limit instead of overflowing.
 */
#include "params/file/decimal_text.h"

#include <limits>

namespace trevik {

int64_t LeadingDecimal(std::string_view text) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    int digit = text[i] - '0';
    // The test runs before multiplying, so once value*10+digit would pass the maximum the value
    // stays there. "-99999999999999999999" gives the negated maximum.
    value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
  }
  return negative ? -value : value;
}

}  // namespace trevik
