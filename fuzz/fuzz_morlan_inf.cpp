// The "Morlan.inf" reader: the fuzzer's bytes as the file's contents.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "devlink/eject/morlan_inf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  trevik::ParseMorlanInf(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
