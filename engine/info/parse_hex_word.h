#pragma once
#include <cstdint>

namespace trevik {

// The hexadecimal VID, PID and HubPID texts of a parameter record as words.
// Characters are taken until a blank, a NUL or `width` characters: a digit
// up to '9' adds c - '0', a character up to 'F' adds c - 'A' + 10, any other
// c - 'a' + 10, each after multiplying the value so far by 16 (modulo
// 65536). An empty text gives 0.
uint16_t ParseHexWord(const char* text, unsigned width = 4);

}  // namespace trevik
