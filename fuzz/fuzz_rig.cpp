// The emulator's rig parser: the fuzzer's bytes as a rig file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "devlink/emulator/rig_spec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  trevik::emu::RigSpec rig;
  std::string error;
  trevik::emu::ParseRig(std::string(reinterpret_cast<const char*>(data), size), "fuzz.ini", "/tmp", rig,
                        error);
  return 0;
}
