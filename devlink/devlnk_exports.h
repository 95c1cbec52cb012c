#pragma once
// The entry points of the device-control library, as the console calls them.
#include <cstdint>

#include "devlink/scsi_command_block.h"

extern "C" {
using DevLnkEnumFn = int (*)();
using DevLnkRefreshFn = int (*)();
// The port's device path, or null when the port holds no disk. The text stays
// valid until the next call for the same port.
using DevLnkGetPortStatusesFn = const char* (*)(uint8_t port);
// 0 when the command completed with its data transferred.
using DevLnkGetSCSICmdFn = int (*)(uint8_t port, trevik::ScsiCommandBlock* block, int one);
using DevLnkIsHighSpeedFn = int (*)(uint8_t port);
}
