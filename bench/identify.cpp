// trevik-bench identify [--rig FILE]: binds the device-control library the
// way the console does, identifies the disk on every port and prints one
// line per port.
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "bench/bench_command.h"
#include "devlink/device_record.h"
#include "devlink/devlnk_api.h"
#include "devlink/identify/identify_device.h"

namespace trevik::bench {

namespace {

constexpr int kPorts = 16;

const char* FamilyName(uint8_t chipCode) {
  switch (FamilyOf(chipCode)) {
    case FAMILY_426: return "QD426";
    case FAMILY_421: return "QD421";
    case FAMILY_427: return "QD427";
    case FAMILY_JQMUFD: return "JQM-UFD";
    default: return "none";
  }
}

// An INQUIRY text as shown: a NUL or 0xCC byte ends it.
std::string Shown(const char* text, size_t width) {
  std::string shown;
  for (size_t i = 0; i < width && text[i] != '\0' && uint8_t(text[i]) != 0xCC; ++i) shown += text[i];
  return shown;
}

// Loads a rig file through the emulated library's control export.
bool LoadRig(const std::string& path) {
  using LoadRigFn = int (*)(const char*);
  using LastErrorFn = const char* (*)();
  auto load = reinterpret_cast<LoadRigFn>(dlsym(g_devLnk.module, "DEVLNK_EmuLoadRig"));
  auto lastError = reinterpret_cast<LastErrorFn>(dlsym(g_devLnk.module, "DEVLNK_EmuLastError"));
  if (!load) {
    std::fprintf(stderr, "identify: the device-control library cannot load rigs\n");
    return false;
  }
  if (load(path.c_str()) != 0) {
    std::fprintf(stderr, "identify: %s\n", lastError ? lastError() : "the rig could not be loaded");
    return false;
  }
  return true;
}

void PrintPort(int port) {
  const char* path = g_devLnk.GetPortStatuses(uint8_t(port));
  if (!path) {
    std::printf("port %2d  (no disk)\n", port);
    return;
  }
  DeviceRecord record;
  record.Clear(uint8_t(port));
  IdentifyDevice(&record);
  std::printf(
      "port %2d  chip 0x%02x %-7s  %04x:%04x  \"%s\" \"%s\" \"%s\"  flash 0x%02x  page %u  blocks %u  capacity %u"
      "  infoCopy %u  errors 0x%08x\n",
      port, record.chipCode, FamilyName(record.chipCode), record.vid, record.pid,
      Shown(record.vendorId, sizeof record.vendorId).c_str(), Shown(record.productId, sizeof record.productId).c_str(),
      Shown(record.revision, sizeof record.revision).c_str(), record.flashType, record.pageSize, record.totalBlocks,
      record.capacity, record.infoCopy, record.Errors());
}

int RunIdentify(const std::vector<std::string>& args) {
  std::string rig;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--rig" && i + 1 < args.size()) {
      rig = args[++i];
    } else {
      std::fprintf(stderr, "usage: trevik-bench identify [--rig FILE]\n");
      return 2;
    }
  }
  if (!LoadDevLnkLibrary()) {
    std::printf("\n");
    return 1;
  }
  if (!rig.empty() && !LoadRig(rig)) {
    FreeDevLnkLibrary();
    return 1;
  }
  int found = g_devLnk.Enum();
  g_devLnk.Refresh();
  std::printf("identify: the library found %d disk(s)\n", found);
  for (int port = 0; port < kPorts; ++port) PrintPort(port);
  FreeDevLnkLibrary();
  return 0;
}

const BenchRegistration kIdentifyBench({"identify", "identify [--rig FILE]  identify the disk on every port",
                                        RunIdentify});

}  // namespace

}  // namespace trevik::bench
