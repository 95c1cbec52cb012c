/*
 * FaultState sorts a disk's fault specs once, in the constructor. Four kinds become plain flags or
 * a chip bitmask. Each other spec gets an Active entry that points at its copy in specs_ and
 * carries the counters. Most queries count the event while they check it, so asking is itself a
 * use and each event must be asked about exactly once. EraseFails, ProgramFaultIn, DelayMs and
 * UnplugDue count nothing. Because Active entries point into specs_, that vector must not change
 * size after construction.
 */
#include "devlink/emulator/fault_state.h"

namespace trevik::emu {

FaultState::FaultState(const std::vector<FaultSpec>& faults) : specs_(faults) {
  for (const FaultSpec& f : specs_) {
    switch (f.kind) {
      case FaultKind::StuckWriteProtect: stuckWriteProtect_ = true; break;
      case FaultKind::SensorDead: sensorDead_ = true; break;
      case FaultKind::SensorSaturated: sensorSaturated_ = true; break;
      case FaultKind::CorruptChip: corruptChips_ |= 1u << f.chip; break;
      default: active_.emplace_back().desc = &f; break;
    }
  }
}

// A negative opcode or sub matches anything. Every matching fault's counter advances, even after
// an earlier one hits, and the last hitting fault in order is returned. The window is [nth, nth +
// times), with times 0 meaning forever: with nth 3 and times 2, the third and fourth matching
// commands hit and the fifth passes.
const FaultSpec* FaultState::CountMatch(FaultKind kind, uint8_t opcode, uint8_t sub) {
  const FaultSpec* hit = nullptr;
  for (Active& a : active_) {
    const FaultSpec& f = *a.desc;
    if (f.kind != kind) continue;
    if ((f.opcode >= 0 && f.opcode != opcode) || (f.sub >= 0 && f.sub != sub)) continue;
    uint64_t n = ++a.matches;
    if (n >= f.nth && (f.times == 0 || n < uint64_t{f.nth} + f.times)) hit = &f;
  }
  return hit;
}

bool FaultState::CommandFails(uint8_t opcode, uint8_t sub) {
  return CountMatch(FaultKind::CommandFail, opcode, sub) != nullptr;
}

int FaultState::SaveFails(uint8_t opcode, uint8_t sub) {
  const FaultSpec* hit = CountMatch(FaultKind::SaveFail, opcode, sub);
  return hit ? hit->saveError : 0;
}

// Fails once the block already has `after` successful erases. With after 2, the first two erases
// pass and the third attempt fails.
bool FaultState::EraseFails(uint32_t block, uint32_t erases) const {
  for (const Active& a : active_)
    if (a.desc->kind == FaultKind::EraseFail && a.desc->targets.Contains(block) && erases >= a.desc->after)
      return true;
  return false;
}

bool FaultState::ProgramFails(uint32_t page) {
  bool fails = false;
  for (Active& a : active_) {
    if (a.desc->kind != FaultKind::ProgramFail || !a.desc->targets.Contains(page)) continue;
    // Post-increment per page: with after 0 the first program fails, and with after 1 the first
    // passes and the second fails. Every matching fault advances its own count.
    if (a.uses[page]++ >= a.desc->after) fails = true;
  }
  return fails;
}

// Looks only at targets and ignores `after`, so a page whose fault has not yet triggered is still
// reported.
bool FaultState::ProgramFaultIn(uint32_t first, uint32_t count) const {
  for (const Active& a : active_)
    if (a.desc->kind == FaultKind::ProgramFail && a.desc->targets.Overlaps(first, count)) return true;
  return false;
}

bool FaultState::ReadFails(bool sectors, uint32_t first, uint32_t count) {
  bool fails = false;
  for (Active& a : active_) {
    const FaultSpec& f = *a.desc;
    if (f.kind != FaultKind::ReadFail || f.onSectors != sectors || !f.targets.Overlaps(first, count)) continue;
    // The loop does not stop at the first failure, so every targeted unit in the range is counted
    // in every fault.
    for (uint32_t i = 0; i < count; ++i)
      if (f.targets.Contains(first + i) && a.uses[first + i]++ >= f.after) fails = true;
  }
  return fails;
}

bool FaultState::WriteFails(uint32_t first, uint32_t count) {
  bool fails = false;
  for (Active& a : active_) {
    const FaultSpec& f = *a.desc;
    if (f.kind != FaultKind::WriteFail || !f.targets.Overlaps(first, count)) continue;
    for (uint32_t i = 0; i < count; ++i)
      if (f.targets.Contains(first + i) && a.uses[first + i]++ >= f.after) fails = true;
  }
  return fails;
}

bool FaultState::Hangs(uint8_t opcode, uint8_t sub) {
  bool hangs = false;
  for (Active& a : active_) {
    const FaultSpec& f = *a.desc;
    if (f.kind != FaultKind::Hang) continue;
    if ((f.opcode >= 0 && f.opcode != opcode) || (f.sub >= 0 && f.sub != sub)) continue;
    // Pre-increment compared with `after`: with after 0 the first matching command hangs, and with
    // after 2 the third one does.
    if (++a.matches > f.after) hangs = true;
  }
  return hangs;
}

uint32_t FaultState::DelayMs(uint8_t opcode, uint8_t sub) const {
  uint32_t ms = 0;
  for (const Active& a : active_) {
    const FaultSpec& f = *a.desc;
    // Delays of all matching slow faults add up, so two 50 ms faults on one opcode give 100.
    if (f.kind == FaultKind::Slow && (f.opcode < 0 || f.opcode == opcode) && (f.sub < 0 || f.sub == sub)) ms += f.ms;
  }
  return ms;
}

void FaultState::ApplyBitFlips(bool sectors, uint32_t first, uint32_t count, uint32_t unitBytes, uint8_t* data) {
  for (Active& a : active_) {
    const FaultSpec& f = *a.desc;
    if (f.kind != FaultKind::BitFlip || f.onSectors != sectors || !f.targets.Overlaps(first, count)) continue;
    for (uint32_t i = 0; i < count; ++i) {
      if (!f.targets.Contains(first + i) || a.uses[first + i]++ < f.after) continue;
      // The first `after` reads of each unit come back intact. A byte offset past the unit is
      // skipped. For example, with unitBytes 512, i 2 and byte 5, the flip lands on data[1029].
      if (f.byte < unitBytes) data[uint64_t{i} * unitBytes + f.byte] ^= static_cast<uint8_t>(1u << f.bit);
    }
  }
}

bool FaultState::NotReady() {
  for (Active& a : active_) {
    if (a.desc->kind != FaultKind::NotReady) continue;
    // A fault with no count keeps the disk not ready forever; otherwise its first `count` calls
    // return true.
    if (!a.desc->count) return true;
    if (a.matches < *a.desc->count) {
      ++a.matches;
      return true;
    }
  }
  return false;
}

bool FaultState::UnplugDue(uint64_t commands) const {
  for (const Active& a : active_)
    if (a.desc->kind == FaultKind::UnplugAfter && commands >= *a.desc->count) return true;
  return false;
}

}  // namespace trevik::emu
