#include "devlink/devlnk_api.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "devlink/alloc_buffer.h"
#include "devlink/device_record.h"
#include "shared/platform/program_folder.h"

namespace trevik {

DevLnkApi g_devLnk;

namespace {

std::string g_loadFailure;

// The names the library is looked for by: `path`, else the library beside
// the executable, then by the system's library search.
std::vector<std::string> LibraryNames(const char* path) {
  if (path) return {path};
  return {ExecutableFolder() + "/" + kDevLnkLibraryName, kDevLnkLibraryName};
}

// The first of `names` that loads; `loaded` names it, `why` gets every
// attempt's reason, a line each, when none did.
void* OpenLibrary(const std::vector<std::string>& names, std::string& loaded, std::string& why) {
  for (const std::string& name : names) {
    if (void* module = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      loaded = name;
      return module;
    }
    const char* error = dlerror();
    why += "\n" + (error ? std::string(error) : name + ": cannot be loaded");
  }
  return nullptr;
}

template <typename Fn>
bool Bind(void* module, const char* name, Fn& target, std::string& missing) {
  target = reinterpret_cast<Fn>(dlsym(module, name));
  if (!target && missing.empty()) missing = name;
  return target != nullptr;
}

// The binder's text, with where and why, on the standard error stream.
int Refuse(std::string text) {
  g_loadFailure = std::move(text);
  std::fprintf(stderr, "%s\n", g_loadFailure.c_str());
  return 0;
}

}  // namespace

int LoadDevLnkLibrary(const char* path) {
  g_loadFailure.clear();
  std::string loaded, why;
  const std::vector<std::string> names = LibraryNames(path);
  g_devLnk.module = OpenLibrary(names, loaded, why);
  // Each attempt on a line of its own, then where the library belongs.
  if (!g_devLnk.module)
    return Refuse("Can not load DEVLNK.dll !" + why + "\nCopy the device-control library to " + names.front() +
                  ".\nNo port shows a disk until it is there.");
  void* m = g_devLnk.module;
  std::string missing;
  Bind(m, "DEVLNK_Enum", g_devLnk.Enum, missing);
  Bind(m, "DEVLNK_Refresh", g_devLnk.Refresh, missing);
  Bind(m, "DEVLNK_GetPortStatuses", g_devLnk.GetPortStatuses, missing);
  Bind(m, "DEVLNK_GetSCSICmd", g_devLnk.GetSCSICmd, missing);
  Bind(m, "DEVLNK_IsHighSpeed", g_devLnk.IsHighSpeed, missing);
  if (!missing.empty()) {
    FreeDevLnkLibrary();
    return Refuse("Get DEVLNK.dll API error! (" + loaded + " has no " + missing + ")");
  }
  return 1;
}

const std::string& DevLnkLoadFailure() { return g_loadFailure; }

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
