// The "Morlan.inf" reader: the fuzzer's bytes as the file's contents.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "devlink/eject/morlan_inf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const trevik::MorlanDeviceSession session =
      trevik::ParseMorlanInf(std::string_view(reinterpret_cast<const char*>(data), size));
  // The eject compares every listed id with the devices' ids.
  for (const std::string& id : session.listedIds) trevik::EqualIgnoringCase(id, "USB\\VID_0BDA&PID_0151");
  return 0;
}
