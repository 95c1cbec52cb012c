#include "devlink/alloc_buffer.h"

#include <cstdio>
#include <cstdlib>

namespace trevik {

void* AllocBuffer(size_t size, size_t alignment) {
  size_t request = size + (alignment > 1 ? alignment : 0);
  void* block = std::malloc(request ? request : 1);
  if (!block) {
    std::fputs("Memory allocation error.  Terminating program\n", stdout);
    std::fflush(stdout);
    std::exit(1);
  }
  return block;
}

}  // namespace trevik
