// Records what every disk of the emulated rig answers to identification and
// the info-block read-back, in the identify target's input format: once on
// the blank disk ("portN") and once after a whole Start with the sample
// parameter files of WORKFOLDER has written its info block ("portN-started").
//
//   identify_seeds LIBRARY WORKFOLDER OUTFOLDER   (the rig from TREVIK_RIG)
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "devlink/devlnk_api.h"
#include "devlink/device_record.h"
#include "devlink/identify/identify_device.h"
#include "engine/dispatch/dispatcher.h"
#include "engine/info/info_steps.h"
#include "fuzz/reply_stream.h"
#include "params/precheck/start_precheck.h"
#include "params/startup/load_eep_settings.h"
#include "shared/platform/clock.h"
#include "shared/platform/message_sink.h"
#include "shared/platform/program_folder.h"

namespace {

void RecordIdentification(int port, const std::string& path) {
  std::vector<uint8_t> stream;
  {
    trevik::fuzz::ReplyRecorder recorder(stream);
    trevik::DeviceRecord record;
    record.Clear(static_cast<uint8_t>(port));
    trevik::IdentifyDevice(&record);
    if (!(record.Errors() & trevik::DEVERR_COMMAND)) trevik::CheckUSBInfo(record);
  }
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()), stream.size());
}

// A whole Start on the disk, as the console runs it after its checks.
bool RunStart(int port) {
  trevik::DeviceRecord record;
  record.Clear(static_cast<uint8_t>(port));
  trevik::IdentifyDevice(&record);
  if (record.Errors() || !trevik::PreCheckDevice(record)) return false;
  trevik::RunStartFlow(record);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: identify_seeds LIBRARY WORKFOLDER OUTFOLDER\n");
    return 2;
  }
  trevik::UseVirtualClock(true);
  trevik::SetMessageSink([](std::string_view) {});
  trevik::OverrideProgramFolder(argv[2]);
  trevik::LoadEepSettings({});
  if (!trevik::LoadDevLnkLibrary(argv[1])) {
    std::fprintf(stderr, "cannot bind %s\n", argv[1]);
    return 1;
  }
  trevik::g_devLnk.Enum();
  const std::string out = argv[3];
  for (int port = 0; port < 16; ++port) {
    const std::string name = out + "/port" + std::to_string(port);
    RecordIdentification(port, name);
    if (RunStart(port)) RecordIdentification(port, name + "-started");
  }
  trevik::FreeDevLnkLibrary();
  return 0;
}
