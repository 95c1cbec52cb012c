/*
 * Reads the build number setting, falling back to kDefaultOSBuild on anything but a whole decimal
 * number.
 */
#include "shared/instance/os_build.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace trevik {

uint32_t GetOSBuildNumber() {
  const char* text = std::getenv("TREVIK_OS_BUILD");
  if (!text || !*text) return kDefaultOSBuild;
  uint32_t value = 0;
  const char* end = text + std::strlen(text);
  auto [ptr, ec] = std::from_chars(text, end, value);
  // Both "26a", which stops before the end, and a value too large for 32 bits give 2600.
  return ec == std::errc() && ptr == end ? value : kDefaultOSBuild;
}

}  // namespace trevik
