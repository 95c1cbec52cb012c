#pragma once
// One emulated flash disk: the firmware that answers the standard and vendor
// SCSI commands over its NAND array and its logical sector store. Not thread
// safe: its port serialises the calls.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devlink/emulator/command_trace.h"
#include "devlink/emulator/controller_model.h"
#include "devlink/emulator/emulator_control.h"
#include "devlink/emulator/fault_state.h"
#include "devlink/emulator/flash_room.h"
#include "devlink/emulator/nand_flash.h"
#include "devlink/emulator/rig_spec.h"
#include "devlink/emulator/sector_store.h"
#include "devlink/scsi_command_block.h"

namespace trevik::emu {

class EmulatedDisk {
 public:
  // `flashFile` is empty when the disk lives in memory; `flashFd` is that
  // file opened for reading (the disk closes it), or -1 when there is none
  // yet (OpenFlashFile).
  EmulatedDisk(const PortSpec& desc, uint32_t traceLimit, std::unique_ptr<SectorStore> sectors,
               std::string flashFile, int flashFd);
  EmulatedDisk(const EmulatedDisk&) = delete;
  EmulatedDisk& operator=(const EmulatedDisk&) = delete;

  // Answers one request: 0 when it completed with its data transferred.
  int Execute(trevik::ScsiCommandBlock& block);

  // True when a hang fault holds this request: the port answers it only
  // once the disk has left (the request then fails).
  bool Hangs(const trevik::ScsiCommandBlock& block) { return faults_.Hangs(block.Cdb[0], block.Cdb[1]); }
  // Set by a fault: the port is to unplug the disk after this command.
  bool UnplugRequested() const { return unplugRequested_; }
  // Opens a flash file for the disk's constructor: -1 with an empty `error`
  // when there is none yet (nothing at the path, or a link to a file yet to
  // be made); -1 with the path and the reason when what stands there (a
  // folder, a device, a pipe, a loop of links, a file that cannot be read)
  // can hold no flash state.
  static int OpenFlashFile(const std::string& path, std::string& error);
  // Writes the whole flash state to its file (no-op in memory); false on failure.
  bool SaveFlash(std::string& error);
  // At unplug and unload: the flash state as SaveFlash writes it, and
  // whether the image still stands where the disk's sectors went; false
  // (with what was lost) when either is not kept.
  bool SaveState(std::string& error);

  const PortSpec& desc() const { return spec_; }
  NandFlash& flash() { return flash_; }
  SectorStore& sectors() { return *sectors_; }
  uint32_t Capacity() const { return identity_.capacity; }
  void FillInfo(DevLnkEmuDiskInfo& info) const;
  const CommandTrace& trace() const { return trace_; }
  CommandTrace& trace() { return trace_; }
  const std::vector<std::pair<uint8_t, uint8_t>>& statusLog() const { return statusLog_; }
  uint8_t Register(uint8_t bank, uint16_t address) const;

 private:
  // One request as the handlers see it.
  struct Command {
    const uint8_t* cdb;
    uint8_t* data;
    uint32_t length;
    bool dataIn;
    DevLnkEmuTraceEntry& trace;
  };
  using Handler = bool (EmulatedDisk::*)(Command&);
  static Handler HandlerFor(uint8_t opcode);

  // Power-up and ReloadFlashConfig: the controller reads its info block.
  void LoadIdentity();
  // The flash changes of the command just answered go into the flash file:
  // as a change record after what the file holds, or as a whole new state
  // when the records would outgrow it. False when they could not be kept.
  // A saveFail fault of the command (`opcode`, `sub`) fails the write.
  bool KeepFlashChanges(uint8_t opcode, uint8_t sub, std::string& error);
  bool AppendFlashRecord(const std::string& record, std::string& error);
  void Sense(uint8_t key, uint8_t asc);
  bool Fail(uint8_t key, uint8_t asc) {
    Sense(key, asc);
    return false;
  }
  // Data of `bytes` must move in the named direction.
  bool Expect(const Command& c, uint32_t bytes, bool dataIn);

  // Flash helpers shared by the block commands.
  bool ValidPages(uint32_t first, uint32_t count) const {
    return flash_.ValidPage(first) && (!count || flash_.ValidPage(first + count - 1));
  }
  bool EraseUnit(uint32_t unit);       // false when the erase fails
  bool EraseWholeBlock(uint32_t block, bool markFailures);
  void MarkPage(uint32_t page);
  void MarkUnit(uint32_t unit);    // its first and last page
  void MarkBlock(uint32_t block);
  bool LatentBad(uint32_t block) const;
  // Blanks the logical sectors of a physical block; what the image could
  // not take fails the command (StoreSectors).
  void BlankLogicalOf(uint32_t block);
  // Every change to the sectors goes through here: false when the store
  // did not take it, and the command then fails with a write error.
  bool StoreSectors(bool stored);
  // First block and block count of a range command; false when outside.
  bool RangeBlocks(const uint8_t* cdb, uint32_t count, uint32_t& first, uint32_t& blocks) const;
  uint32_t ChipOfSector(uint32_t lba) const;
  bool ReadLogical(Command& c, uint32_t lba, uint32_t count);
  bool WriteLogical(Command& c, uint32_t lba, uint32_t count, bool honourWriteProtect);
  uint8_t& RegisterSlot(uint8_t bank, uint16_t address);

  // Standard commands.
  bool TestUnitReady(Command& c);
  bool RequestSense(Command& c);
  bool Inquiry(Command& c);
  bool ModeSense(Command& c);
  bool ReadCapacity(Command& c);
  // Whether [lba, lba + count) reaches past the capacity (counted).
  bool PastEnd(uint32_t lba, uint32_t count);
  bool Read10(Command& c);
  bool Write10(Command& c);
  // Flash commands.
  bool ReadL2PTable(Command& c);
  bool VendorF1(Command& c);
  bool ReadFlashConfig(Command& c);
  bool EndBlockPass(Command& c);
  bool ReadPages(Command& c);
  bool ReadSpareArea(Command& c);
  bool WritePages(Command& c);
  bool MarkBadBlock(Command& c);
  bool EraseBlock(Command& c);
  // Controller commands (FD) and the sensor (CF).
  bool Controller(Command& c);
  bool RegisterAccess(Command& c);
  bool DeviceStatus(Command& c);
  bool BlockScan(Command& c);
  bool Reload(Command& c);
  bool StatusByte(Command& c);
  bool Restore(Command& c);
  bool ClearArea(Command& c);
  bool Sensor(Command& c);

  PortSpec spec_;
  ControllerTraits traits_;
  NandFlash flash_;
  std::unique_ptr<SectorStore> sectors_;
  bool sectorsChanged_ = false;  // the command just answered asked the store for a change
  std::string sectorsProblem_;   // why the store did not take it
  std::string flashFile_;
  // What this disk wrote of its flash file: the bytes of its state as a
  // whole (0 while the file holds none of this disk's) and of the file up
  // to its last change record; and whether bytes past them are to be cut off.
  uint64_t flashFileSnapshotBytes_ = 0;
  uint64_t flashFileBytes_ = 0;
  bool flashFileTailToCut_ = false;
  bool wholeFlashStateDue_ = false;  // a ReloadFlashConfig asks for the state as a whole
  FaultState faults_;
  CommandTrace trace_;
  ControllerIdentity fallback_;
  ControllerIdentity identity_;
  FlashRoom room_;                     // the logical sectors the flash holds
  uint64_t commands_ = 0;
  uint64_t commandsPastEnd_ = 0;       // sector commands reaching past the capacity
  bool unplugRequested_ = false;
  uint8_t sense_[3] = {};              // key, ASC, ASCQ of the last failure
  uint32_t lastReadLba_ = 0;
  uint32_t writeProtectSettle_ = 0;    // answers left that report write protect
  uint32_t blockPasses_ = 0;
  uint8_t sensorSettings_[5] = {};
  bool hasSensor_ = false;
  std::map<uint32_t, uint8_t> registers_;              // (page << 16 | address) -> value
  std::vector<std::pair<uint8_t, uint8_t>> statusLog_;
  std::vector<uint8_t> pageBuffer_;                    // one page, reused by every command
};

}  // namespace trevik::emu
