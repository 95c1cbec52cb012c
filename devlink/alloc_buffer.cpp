#include "devlink/alloc_buffer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace trevik {

void* AllocBuffer(size_t size, size_t alignment) {
  const size_t extra = alignment > 1 ? alignment : 0;
  // A size so large that the extra bytes wrap around counts as running out,
  // never as a small block.
  void* block = size > SIZE_MAX - extra ? nullptr : std::malloc(size + extra ? size + extra : 1);
  if (!block) {
    std::fputs("Memory allocation error.  Terminating program\n", stdout);
    std::fflush(stdout);
    std::exit(1);
  }
  return block;
}

}  // namespace trevik
