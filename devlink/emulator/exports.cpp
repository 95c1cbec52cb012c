// Placeholder exports until the emulated rig lands: no port holds a disk.
#include <cstdint>

#define DEVLNK_EXPORT extern "C" __attribute__((visibility("default")))

DEVLNK_EXPORT int DEVLNK_Enum() { return 0; }
DEVLNK_EXPORT int DEVLNK_Refresh() { return 0; }
DEVLNK_EXPORT const char* DEVLNK_GetPortStatuses(uint8_t) { return nullptr; }
DEVLNK_EXPORT int DEVLNK_GetSCSICmd(uint8_t, void*, int) { return 1; }
DEVLNK_EXPORT int DEVLNK_IsHighSpeed(uint8_t) { return 0; }
