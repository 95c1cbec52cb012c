/*
 * Hands a rig to the emulated device-control library by looking up its control exports by name in
 * the module already bound in g_devLnk, using the file export when a path is given and the
 * inline-text export otherwise.
 */
#include "bench/bench_rig.h"

#include <dlfcn.h>

#include <cstdio>

#include "devlink/devlnk_api.h"

namespace trevik::bench {

bool LoadBenchRig(const char* command, const std::string& rigFile, const std::string& rigText) {
  using LoadFn = int (*)(const char*);
  using LastErrorFn = const char* (*)();
  const char* exportName = rigFile.empty() ? "DEVLNK_EmuLoadRigText" : "DEVLNK_EmuLoadRig";
  auto load = reinterpret_cast<LoadFn>(dlsym(g_devLnk.module, exportName));
  auto lastError = reinterpret_cast<LastErrorFn>(dlsym(g_devLnk.module, "DEVLNK_EmuLastError"));
  if (!load) {
    std::fprintf(stderr, "%s: the device-control library cannot load rigs\n", command);
    return false;
  }
  // Any nonzero return is a refusal; the library's own last-error text is printed when it exports
  // one.
  if (load(rigFile.empty() ? rigText.c_str() : rigFile.c_str()) != 0) {
    std::fprintf(stderr, "%s: %s\n", command, lastError ? lastError() : "the rig could not be loaded");
    return false;
  }
  return true;
}

}  // namespace trevik::bench
