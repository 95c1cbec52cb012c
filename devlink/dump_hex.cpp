/*
 * Writes a buffer to the debugger output as a hexadecimal table: a header, then one line for each
 * full 16-byte group, each built in a heap work buffer and passed on as a string view, then two
 * blank lines.
 */
#include "devlink/dump_hex.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "devlink/alloc_buffer.h"
#include "shared/platform/debug_output.h"

namespace trevik {

void DumpHex(const void* buffer, size_t length) {
  DebugOutput("      00 01 02 03 04 05 06 07  08 09 0A 0B 0C 0D 0E 0F   0123456789ABCDEF\n");
  DebugOutput("      -------------------------------------------------------------------\n");

  constexpr size_t kWorkSize = 64 * 1024;
  char* line = static_cast<char*>(AllocBuffer(kWorkSize));
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  // The test offset + 16 <= length stops before a partial group: with length 40, the lines for
  // offsets 0 and 16 are written and bytes 32-39 are not.
  for (size_t offset = 0; offset + 16 <= length; offset += 16) {
    int n = std::snprintf(line, kWorkSize, " %03zX  ", offset);
    for (int i = 0; i < 16; ++i) {
      n += std::snprintf(line + n, kWorkSize - n, "%02X ", bytes[offset + i]);
      if (i == 7 || i == 15) line[n++] = ' ';
    }
    line[n++] = ' ';
    for (int i = 0; i < 16; ++i) {
      unsigned char c = bytes[offset + i];
      line[n++] = (c >= 0x20 && c <= 0x7E) ? static_cast<char>(c) : '.';
    }
    DebugOutput(std::string_view(line, n));
  }
  std::free(line);
  DebugOutput("\n\n");
}

}  // namespace trevik
