#pragma once
#include <cstddef>

namespace trevik {

// Writes `length` bytes to the debugger output as a table of 16 bytes a
// line (offset, hexadecimal bytes, characters). Callers pass multiples of 16;
// a trailing partial group is not shown.
void DumpHex(const void* buffer, size_t length);

}  // namespace trevik
