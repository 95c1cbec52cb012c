#pragma once
// The faults injected into one disk and the counters they need while it runs.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "devlink/emulator/rig_spec.h"

namespace trevik::emu {

class FaultState {
 public:
  explicit FaultState(const std::vector<FaultSpec>& faults);
  FaultState(const FaultState&) = delete;
  FaultState& operator=(const FaultState&) = delete;

  // Counts the command against every commandFail fault; true when it fails.
  bool CommandFails(uint8_t opcode, uint8_t sub);
  // Counts a command that has something to store (a flash change, sectors)
  // against every saveFail fault: the system's error the store meets, or 0.
  int SaveFails(uint8_t opcode, uint8_t sub);
  // True when erasing the block fails now (`erases` = its successful erases).
  bool EraseFails(uint32_t block, uint32_t erases) const;
  // Counts a program of the page; true when it fails.
  bool ProgramFails(uint32_t page);
  // True when a page of [first, first + count) would fail a program (a
  // latent bad block).
  bool ProgramFaultIn(uint32_t first, uint32_t count) const;
  // Counts a read of pages or sectors; true when one of them fails.
  bool ReadFails(bool sectors, uint32_t first, uint32_t count);
  // Counts a logical write of the sectors; true when one of them fails.
  bool WriteFails(uint32_t first, uint32_t count);
  // Counts the command against every hang fault; true when it is never
  // answered (until the disk leaves its port).
  bool Hangs(uint8_t opcode, uint8_t sub);
  // Milliseconds a command waits before it is answered.
  uint32_t DelayMs(uint8_t opcode, uint8_t sub) const;
  // Inverts the injected bits in data just read (`unitBytes` per page or sector).
  void ApplyBitFlips(bool sectors, uint32_t first, uint32_t count, uint32_t unitBytes, uint8_t* data);
  // Counts a TEST UNIT READY; true while the disk is not ready.
  bool NotReady();
  // True once the disk has received the commands after which it is unplugged.
  bool UnplugDue(uint64_t commands) const;
  bool StuckWriteProtect() const { return stuckWriteProtect_; }
  bool ChipCorrupt(uint32_t chip) const { return chip < 32 && (corruptChips_ >> chip) & 1; }
  bool SensorDead() const { return sensorDead_; }
  bool SensorSaturated() const { return sensorSaturated_; }

 private:
  struct Active {
    const FaultSpec* desc = nullptr;
    uint64_t matches = 0;                            // commandFail, notReady
    std::unordered_map<uint32_t, uint32_t> uses;     // per page or sector: reads, programs
  };
  // Counts the command against every fault of the kind with an opcode
  // filter; the fault it hits now, if any.
  const FaultSpec* CountMatch(FaultKind kind, uint8_t opcode, uint8_t sub);

  std::vector<FaultSpec> specs_;
  std::vector<Active> active_;
  bool stuckWriteProtect_ = false;
  bool sensorDead_ = false;
  bool sensorSaturated_ = false;
  uint32_t corruptChips_ = 0;
};

}  // namespace trevik::emu
