// Records what every disk of the emulated rig answers to identification and
// the info-block read-back, in the identify target's input format:
// identify_seeds LIBRARY OUTFOLDER (the rig comes from TREVIK_RIG as usual).
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "devlink/devlnk_api.h"
#include "devlink/device_record.h"
#include "devlink/identify/identify_device.h"
#include "engine/info/info_steps.h"
#include "fuzz/reply_stream.h"
#include "shared/platform/clock.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: identify_seeds LIBRARY OUTFOLDER\n");
    return 2;
  }
  trevik::UseVirtualClock(true);
  if (!trevik::LoadDevLnkLibrary(argv[1])) {
    std::fprintf(stderr, "cannot bind %s\n", argv[1]);
    return 1;
  }
  trevik::g_devLnk.Enum();
  for (int port = 0; port < 16; ++port) {
    std::vector<uint8_t> stream;
    {
      trevik::fuzz::ReplyRecorder recorder(stream);
      trevik::DeviceRecord record;
      record.Clear(static_cast<uint8_t>(port));
      trevik::IdentifyDevice(&record);
      if (!(record.Errors() & trevik::DEVERR_COMMAND)) trevik::CheckUSBInfo(record);
    }
    const std::string path = std::string(argv[2]) + "/port" + std::to_string(port);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()), stream.size());
  }
  trevik::FreeDevLnkLibrary();
  return 0;
}
