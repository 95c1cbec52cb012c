// trevik-bench identify [--rig FILE]: binds the device-control library the
// way the console does, identifies the disk on every port and prints one
// line per port.

#include <cstdio>
#include <string>

#include "app/core/record_texts.h"
#include "bench/bench_arguments.h"
#include "bench/bench_command.h"
#include "bench/bench_rig.h"
#include "devlink/device_record.h"
#include "devlink/devlnk_api.h"
#include "devlink/identify/identify_device.h"

namespace trevik::bench {

namespace {

// Ports 0 to 15 are each printed, whether or not the library counted a disk there.
constexpr int kPorts = 16;

// Names the flow family the chip code maps to; a family not listed prints as none.
const char* FamilyName(uint8_t chipCode) {
  switch (FlowFamilyOf(chipCode)) {
    case FAMILY_426: return "QD426";
    case FAMILY_421: return "QD421";
    case FAMILY_427: return "QD427";
    case FAMILY_JQMUFD: return "JQM-UFD";
    default: return "none";
  }
}

void PrintPort(int port) {
  // A null path means no disk on the port, and nothing is identified.
  const char* path = g_devLnk.GetPortStatuses(uint8_t(port));
  if (!path) {
    std::printf("port %2d  (no disk)\n", port);
    return;
  }
  DeviceRecord record;
  // Cleared for this port before identification fills it in.
  record.Clear(uint8_t(port));
  IdentifyDevice(&record);
  // Each fixed-size text field goes to ShownFieldText with its array size.
  std::printf(
      "port %2d  chip 0x%02x %-7s  %04x:%04x  \"%s\" \"%s\" \"%s\"  flash 0x%02x  page %u  blocks %u  capacity %u"
      "  infoCopy %u  errors 0x%08x\n",
      port, record.chipCode, FamilyName(record.chipCode), record.vid, record.pid,
      ShownFieldText(record.vendorId, sizeof record.vendorId).c_str(), ShownFieldText(record.productId, sizeof record.productId).c_str(),
      ShownFieldText(record.revision, sizeof record.revision).c_str(), record.flashType, record.pageSize, record.totalBlocks,
      record.capacity, record.infoCopy, record.Errors());
}

constexpr const char* kUsage = "identify [--rig FILE]  identify the disk on every port";

// Takes only --rig FILE (the last one given wins), loads the library, then the rig when one is
// named, and frees the library on every path once it is loaded.
int RunIdentify(const std::vector<std::string>& args) {
  std::string rig;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--rig") return WrongArguments("identify", "unknown argument '" + args[i] + "'", kUsage);
    if (i + 1 >= args.size()) return WrongArguments("identify", "--rig needs a value", kUsage);
    rig = args[++i];
  }
  if (!LoadDevLnkLibrary()) {
    std::printf("\n");
    return 1;
  }
  if (!rig.empty() && !LoadBenchRig("identify", rig)) {
    FreeDevLnkLibrary();
    return 1;
  }
  // Enumerated and refreshed before any port is read; found is the library's own count.
  int found = g_devLnk.Enum();
  g_devLnk.Refresh();
  std::printf("identify: the library found %d disk(s)\n", found);
  for (int port = 0; port < kPorts; ++port) PrintPort(port);
  FreeDevLnkLibrary();
  return 0;
}

const BenchRegistration kIdentifyBench({"identify", kUsage, RunIdentify});

}  // namespace

}  // namespace trevik::bench
