#pragma once
#include <cstdint>
#include <string_view>

namespace trevik {

// The decimal number at the start of `text`: blanks, an optional sign, then
// digits; anything else gives 0. Held at the limits of 64 bits.
int64_t LeadingDecimal(std::string_view text);

}  // namespace trevik
