#pragma once
// Extra exports of the emulated device-control library, for tests, the bench
// and the console. They sit beside the five standard entry points; a caller
// finds them with dlsym and works without them when they are missing.
//
// Every function returning int returns 0 on success and -1 on failure; the
// failure's text is then in DEVLNK_EmuLastError (per thread).
#include <cstddef>
#include <cstdint>

extern "C" {

// Called after each device change (a plug or an unplug of one port). It runs
// on the thread that caused the change (a test calling DEVLNK_EmuPlug, the
// rig-file watcher, or a command whose fault unplugs the disk) with no
// emulator lock held, so it may call any export.
typedef void (*DevLnkEmuDeviceChangeFn)(void* context);

// One traced command of a port.
struct DevLnkEmuTraceEntry {
  uint8_t cdb[16];        // the command descriptor block as sent
  uint8_t cdbLength;      // 6 or 10
  uint8_t dataIn;         // direction byte of the request
  uint8_t opcode;         // cdb[0]
  uint8_t sub;            // cdb[1] (the sub-command of F? and FD commands)
  uint32_t address;       // LBA, page address, chip page (range commands) or register address
  uint32_t count;         // units the command named (sectors, pages, blocks, rows); the bank of a register access
  uint32_t length;        // DataTransferLength
  int32_t result;         // what DEVLNK_GetSCSICmd returned (0 = completed)
  uint32_t reply;         // first reply byte(s) of interest: erase/range status, register value
  uint8_t sectorsChanged; // 1 when the command wrote or blanked logical sectors (taken or not)
};

// The geometry and identity a disk has at this moment.
struct DevLnkEmuDiskInfo {
  uint8_t plugged;               // 1 when the port holds a disk
  uint8_t chipCode;              // controller code decoded from the signature
  uint8_t flashType;
  uint8_t flashFlags;
  uint8_t pagesPerBlock;
  uint8_t zonesPerChip;
  uint8_t chipCount;
  uint8_t planes;                // 0 unless a multi-plane type
  uint16_t blocksPerZone;
  uint16_t blockStride;
  uint16_t logicalBlocksPerZone; // as ReadFlashConfig reports it now
  uint16_t vid;                  // from the valid info block, else the rig's
  uint16_t pid;
  uint32_t pageSize;             // physical bytes per page
  uint32_t eraseUnitPages;       // page addresses per erase unit (half a block with two half-blocks)
  uint32_t totalBlocks;          // physical blocks
  uint32_t capacity;             // logical sectors READ CAPACITY answers
  uint32_t sectorSize;           // 512
  int32_t infoCopy;              // info-block copy the controller uses: 0, 1, or -1 for none
  uint64_t commandCount;         // commands received since the plug
  uint64_t storedBytes;          // bytes of flash pages and logical data held
  char description[64];          // the rig's device description, NUL-terminated
  uint64_t commandsPastEnd;      // sector commands since the plug that named a sector past the capacity
};

// Replaces the whole rig (every port is unplugged, the new disks plugged).
// A path loads a rig file; text is parsed as a rig file named "<text>".
// A missing or malformed rig leaves no rig (every port empty) and the error
// names file and line. A loaded file is watched: when it changes, ports whose
// description changed are plugged again (a malformed change is reported on
// the standard error stream and the running rig stays). A callback must not
// load a rig.
int DEVLNK_EmuLoadRig(const char* path);
int DEVLNK_EmuLoadRigText(const char* text);
const char* DEVLNK_EmuLastError(void);

// The built-in default rig as rig-file text (valid until the next call).
const char* DEVLNK_EmuDefaultRigText(void);

// Number of ports the rig describes (plugged or not).
int DEVLNK_EmuPortCount(void);

// Plugs (1) or unplugs (0) the rig's disk on a port. A plug gives the port a
// new device path and makes the disk start from its stored state (power-up:
// the controller reads its info block again). Notifies the callback: once per
// unplug, the rig's notification count times per plug.
int DEVLNK_EmuPlug(uint8_t port, int plugged);

// The system ejects the disk of a port (the console's Eject): the disk leaves
// the port as by an unplug and comes back at the next plug. Fails when the
// port holds no disk.
int DEVLNK_EmuEject(uint8_t port);

void DEVLNK_EmuSetDeviceChangeCallback(DevLnkEmuDeviceChangeFn fn, void* context);

int DEVLNK_EmuGetDiskInfo(uint8_t port, DevLnkEmuDiskInfo* info);

// Command trace of a port: entries oldest first, at most the rig's trace
// limit (older ones are dropped). Count returns the number held.
size_t DEVLNK_EmuTraceCount(uint8_t port);
int DEVLNK_EmuTraceEntryAt(uint8_t port, size_t index, DevLnkEmuTraceEntry* entry);
void DEVLNK_EmuClearTrace(uint8_t port);

// The (sub, value) pairs of every SendDeviceStatus the port accepted, oldest
// first, two bytes each; returns the number of pairs (copies at most
// `maxPairs`).
size_t DEVLNK_EmuDeviceStatusLog(uint8_t port, uint8_t* pairs, size_t maxPairs);

// Direct flash access for tests, bypassing the command path, faults and the
// trace. Read: `data` gets pageSize bytes, `spare` 16 (either may be null).
// Poke sets a page's content exactly (no NAND rule), e.g. to plant an info
// block or a mark; a null `data` leaves the data, a null `spare` the spare.
int DEVLNK_EmuReadPage(uint8_t port, uint32_t page, uint8_t* data, uint8_t* spare);
int DEVLNK_EmuPokePage(uint8_t port, uint32_t page, const uint8_t* data, const uint8_t* spare);

// Direct logical access (512-byte sectors), bypassing faults and the trace.
int DEVLNK_EmuReadSectors(uint8_t port, uint32_t lba, uint32_t count, uint8_t* buffer);
int DEVLNK_EmuWriteSectors(uint8_t port, uint32_t lba, uint32_t count, const uint8_t* buffer);

// A controller register as the disk holds it (banks 2 and 3 are one register
// page: bank 3 writes what bank 2 reads). -1 when the port holds no disk.
int DEVLNK_EmuReadRegister(uint8_t port, uint8_t bank, uint16_t address);

// The backing image file of a port's logical sectors, or null when the rig
// keeps the disks in memory (valid until the next call for the port).
const char* DEVLNK_EmuImagePath(uint8_t port);

// Writes every disk's flash state to the backing folder now (it is also
// written on unplug, on rig change and when the library is unloaded).
int DEVLNK_EmuFlush(void);

}  // extern "C"
