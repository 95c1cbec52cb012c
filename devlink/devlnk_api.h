#pragma once
#include <cstdint>
#include <string>

#include "devlink/devlnk_exports.h"

namespace trevik {

struct DeviceRecord;

// The bound device-control library: module handle and its five entry points,
// all null while the library is not bound.
struct DevLnkApi {
  void* module = nullptr;
  DevLnkEnumFn Enum = nullptr;
  DevLnkRefreshFn Refresh = nullptr;
  DevLnkGetPortStatusesFn GetPortStatuses = nullptr;
  DevLnkGetSCSICmdFn GetSCSICmd = nullptr;
  DevLnkIsHighSpeedFn IsHighSpeed = nullptr;
};

extern DevLnkApi g_devLnk;

// File name of the library: looked up beside the executable first, then by
// the system's library search.
inline constexpr const char* kDevLnkLibraryName = "libDEVLNK.so";

// Binds the library; 1 when it loaded and all five exports were found.
// `path` overrides the search (tests bind a library of their choice). A
// failure is written to the standard error stream with the library's path
// and the reason, and kept for DevLnkLoadFailure.
int LoadDevLnkLibrary(const char* path = nullptr);
// Why the last LoadDevLnkLibrary failed ("Can not load DEVLNK.dll !" with
// each name tried and the loader's reason, a line each, and where the
// library belongs; or "Get DEVLNK.dll API error! (...)"); empty after one
// that bound.
const std::string& DevLnkLoadFailure();
void FreeDevLnkLibrary();

// One command on its way to a disk.
struct ScsiRequest {
  uint8_t cdb[16] = {};
  uint8_t cdbLength = 10;
  uint8_t dataIn = 1;  // 1 reads data (and for most commands without data), 0 writes
  void* buffer = nullptr;
  uint32_t length = 0;
};

// Whether a failed command adds DEVERR_COMMAND to the record.
enum class OnFailure { SetErrorBit, ResultOnly };

// The send path every command wrapper uses: fills a zeroed block, hands it to
// the library for the record's port and, when the library reports failure
// (or is not bound), adds DEVERR_COMMAND unless told otherwise.
// True when the command completed.
bool SendScsiCommand(const ScsiRequest& request, DeviceRecord* record,
                     OnFailure onFailure = OnFailure::SetErrorBit);

}  // namespace trevik
