// A device-control library that records the last request it was handed and
// answers with a result the test chooses.
#include <cstdint>
#include <cstring>

#include "devlink/scsi_command_block.h"

extern "C" {

// These globals have default visibility, so a test can find them by name with dlsym. g_lastBlock
// and the two ints after it record the most recent DEVLNK_GetSCSICmd call.
__attribute__((visibility("default"))) trevik::ScsiCommandBlock g_lastBlock;
__attribute__((visibility("default"))) int g_lastPort = -1;
__attribute__((visibility("default"))) int g_lastThirdArgument = 0;
__attribute__((visibility("default"))) int g_nextResult = 0;

__attribute__((visibility("default"))) int DEVLNK_Enum() { return 1; }
__attribute__((visibility("default"))) int DEVLNK_Refresh() { return 0; }
// Only port 0 has a status text; every other port gets null.
__attribute__((visibility("default"))) const char* DEVLNK_GetPortStatuses(uint8_t port) {
  return port == 0 ? "fake-0" : nullptr;
}
__attribute__((visibility("default"))) int DEVLNK_GetSCSICmd(uint8_t port, trevik::ScsiCommandBlock* block,
                                                             int third) {
  std::memcpy(&g_lastBlock, block, sizeof *block);
  g_lastPort = port;
  g_lastThirdArgument = third;
  // Each data-in transfer fills the caller's buffer with 0xA5, so a test can see that data
  // arrived.
  if (block->DataIn && block->DataBuffer && block->DataTransferLength)
    std::memset(block->DataBuffer, 0xA5, block->DataTransferLength);
  return g_nextResult;
}
#ifndef FAKE_DEVLNK_WITHOUT_ISHIGHSPEED
__attribute__((visibility("default"))) int DEVLNK_IsHighSpeed(uint8_t) { return 1; }
#endif
}
