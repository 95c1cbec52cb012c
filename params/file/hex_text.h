#pragma once
#include <cstdint>
#include <string_view>

namespace trevik {

// The value of the hexadecimal digits ('0'-'9', 'A'-'F', 'a'-'f') at the
// start of `text`; it stops at the first other character (a blank, CR, LF,
// the end). An empty text or one without leading digits gives 0. The
// arithmetic wraps in 32 bits.
int32_t HexTextToInt(std::string_view text);

}  // namespace trevik
