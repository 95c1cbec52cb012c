// The parameter-file reader and the start-up choice of parameter files: the
// fuzzer's bytes are both a parameter file and "eeprom.ini", read through the
// same files and calls as at start-up.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz/temp_folder.h"
#include "params/device_param_record.h"
#include "params/eep/eep_file.h"
#include "params/startup/load_eep_settings.h"
#include "shared/platform/clock.h"
#include "shared/platform/message_sink.h"
#include "shared/platform/program_folder.h"

namespace {

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = trevik::fuzz::TempFolder("eep");
  static const bool ready = [] {
    trevik::SetMessageSink([](std::string_view) {});
    trevik::OverrideProgramFolder(folder);
    trevik::UseVirtualClock(true);
    return true;
  }();
  (void)ready;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  trevik::DeviceParamRecord record{};
  trevik::ParseEepText(bytes, record);

  // As a parameter file named on the command line, and as "eeprom.ini"
  // whose lines may name that file.
  const std::string eep = folder + "/fuzz.eep";
  WriteFile(eep, bytes);
  trevik::ReadEepFile(eep, record);
  WriteFile(folder + "/eeprom.ini", bytes);
  trevik::LoadEepSettings({});
  trevik::LoadEepSettings({eep});
  return 0;
}
