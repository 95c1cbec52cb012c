// The parameter-file reader and the start-up choice of parameter files: the
// fuzzer's bytes are both a parameter file and "eeprom.ini", read through the
// same files and calls as at start-up.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "params/device_param_record.h"
#include "params/eep/eep_file.h"
#include "params/file/small_file.h"
#include "params/startup/load_eep_settings.h"
#include "shared/platform/message_sink.h"
#include "shared/platform/program_folder.h"

namespace {

std::string MakeFolder() {
  char pattern[] = "/tmp/trevik-fuzz-eep-XXXXXX";
  const char* folder = mkdtemp(pattern);
  if (!folder) std::abort();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = MakeFolder();
  static const bool ready = [] {
    trevik::SetMessageSink([](std::string_view) {});
    trevik::OverrideProgramFolder(folder);
    return true;
  }();
  (void)ready;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  trevik::DeviceParamRecord record{};
  trevik::ParseEepText(bytes, record);

  // As a parameter file named on the command line, and as "eeprom.ini"
  // whose lines may name that file.
  const std::string eep = folder + "/fuzz.eep";
  if (trevik::WriteFileAtomically(eep, bytes).kind != trevik::WriteFileResult::kOk) std::abort();
  trevik::ReadEepFile(eep, record);
  if (trevik::WriteFileAtomically(folder + "/eeprom.ini", bytes).kind != trevik::WriteFileResult::kOk)
    std::abort();
  trevik::LoadEepSettings({});
  trevik::LoadEepSettings({eep});
  return 0;
}
