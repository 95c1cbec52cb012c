#include "devlink/devlnk_api.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "devlink/alloc_buffer.h"
#include "devlink/device_record.h"
#include "shared/platform/program_folder.h"

namespace trevik {

DevLnkApi g_devLnk;

namespace {

void* OpenLibrary(const char* path) {
  if (path) return dlopen(path, RTLD_NOW | RTLD_LOCAL);
  std::string beside = ExecutableFolder() + "/" + kDevLnkLibraryName;
  if (void* module = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL)) return module;
  return dlopen(kDevLnkLibraryName, RTLD_NOW | RTLD_LOCAL);
}

template <typename Fn>
bool Bind(void* module, const char* name, Fn& target) {
  target = reinterpret_cast<Fn>(dlsym(module, name));
  return target != nullptr;
}

}  // namespace

int LoadDevLnkLibrary(const char* path) {
  g_devLnk.module = OpenLibrary(path);
  if (!g_devLnk.module) {
    std::printf("Can not load DEVLNK.dll !");
    std::fflush(stdout);
    return 0;
  }
  void* m = g_devLnk.module;
  bool complete = Bind(m, "DEVLNK_Enum", g_devLnk.Enum) && Bind(m, "DEVLNK_Refresh", g_devLnk.Refresh) &&
                  Bind(m, "DEVLNK_GetPortStatuses", g_devLnk.GetPortStatuses) &&
                  Bind(m, "DEVLNK_GetSCSICmd", g_devLnk.GetSCSICmd) &&
                  Bind(m, "DEVLNK_IsHighSpeed", g_devLnk.IsHighSpeed);
  if (!complete) {
    FreeDevLnkLibrary();
    std::printf("Get DEVLNK.dll API error!");
    std::fflush(stdout);
    return 0;
  }
  return 1;
}

void FreeDevLnkLibrary() {
  if (g_devLnk.module) dlclose(g_devLnk.module);
  g_devLnk = DevLnkApi{};
}

bool SendScsiCommand(const ScsiRequest& request, DeviceRecord* record, OnFailure onFailure) {
  auto* block = static_cast<ScsiCommandBlock*>(AllocBuffer(sizeof(ScsiCommandBlock), 0));
  std::memset(block, 0, sizeof *block);
  block->Lun = 0;
  block->CdbLength = request.cdbLength;
  block->DataIn = request.dataIn;
  block->DataTransferLength = request.length;
  block->DataBuffer = request.buffer;
  std::memcpy(block->Cdb, request.cdb, request.cdbLength <= 16 ? request.cdbLength : 16);

  int result = g_devLnk.GetSCSICmd ? g_devLnk.GetSCSICmd(record->portIndex, block, 1) : -1;
  std::free(block);
  if (result == 0) return true;
  if (onFailure == OnFailure::SetErrorBit) record->AddError(DEVERR_COMMAND);
  return false;
}

}  // namespace trevik
