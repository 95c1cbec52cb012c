#pragma once
#include <cstddef>

namespace trevik {

// Takes `size` bytes from the heap (plus `alignment` bytes when alignment is
// above 1); release with std::free. Never returns null: when memory runs out
// it writes "Memory allocation error.  Terminating program\n" to the standard
// output and ends the process with exit code 1.
void* AllocBuffer(size_t size, size_t alignment = 0);

}  // namespace trevik
