// The standard SCSI commands of the emulated disk, over its logical sectors.
#include <algorithm>
#include <cstring>

#include "devlink/emulator/cdb_fields.h"
#include "devlink/emulator/emulated_disk.h"

namespace trevik::emu {

namespace {

// Sense keys handed to Fail alongside each failure's ASC.
constexpr uint8_t kNotReady = 0x02, kMediumError = 0x03, kIllegalRequest = 0x05, kDataProtect = 0x07;

}  // namespace

// Ignores the CDB and transfer; only an injected not-ready fault fails it.
bool EmulatedDisk::TestUnitReady(Command& c) {
  (void)c;
  if (faults_.NotReady()) return Fail(kNotReady, 0x04);  // logical unit not ready
  return true;
}

bool EmulatedDisk::RequestSense(Command& c) {
  // The transfer may be any length; the reply is cut to fit it.
  if (!c.dataIn) return Fail(kIllegalRequest, 0x24);
  // Fixed-format sense: key at byte 2, additional length 10 at byte 7, ASC and ASCQ at bytes 12
  // and 13.
  uint8_t reply[18] = {0x70, 0, sense_[0], 0, 0, 0, 0, 10, 0, 0, 0, 0, sense_[1], sense_[2]};
  std::memcpy(c.data, reply, std::min<uint32_t>(c.length, sizeof reply));
  // Reading the sense clears it, so a second RequestSense reports no error.
  std::memset(sense_, 0, sizeof sense_);
  return true;
}

bool EmulatedDisk::Inquiry(Command& c) {
  if (!c.dataIn) return Fail(kIllegalRequest, 0x24);
  uint8_t reply[96] = {};
  std::memcpy(reply, identity_.inquiry, sizeof identity_.inquiry);
  std::memcpy(reply + 36, spec_.controller.data(), 4);
  // The copy is cut to the smallest of the transfer length, the allocation length in CDB byte 4
  // and the 96-byte reply.
  uint32_t bytes = std::min<uint32_t>({c.length, c.cdb[4], sizeof reply});
  std::memcpy(c.data, reply, bytes);
  return true;
}

bool EmulatedDisk::ModeSense(Command& c) {
  if (!c.dataIn) return Fail(kIllegalRequest, 0x24);
  // Protect shows when the spec sets it, a stuck fault holds it or VendorF1's settle count is
  // still running; each answer uses up one settle count.
  bool protect = spec_.writeProtect || faults_.StuckWriteProtect() || writeProtectSettle_ > 0;
  if (writeProtectSettle_) --writeProtectSettle_;
  uint8_t reply[8] = {7, 0, static_cast<uint8_t>(protect ? 0x80 : 0x00), 0};
  std::memcpy(c.data, reply, std::min<uint32_t>(c.length, sizeof reply));
  return true;
}

bool EmulatedDisk::ReadCapacity(Command& c) {
  if (!c.dataIn || c.length < 8) return Fail(kIllegalRequest, 0x24);
  // The last LBA is capacity - 1; an empty disk reports 0 instead of wrapping to 0xFFFFFFFF.
  uint32_t last = identity_.capacity ? identity_.capacity - 1 : 0;
  uint8_t reply[8] = {static_cast<uint8_t>(last >> 24), static_cast<uint8_t>(last >> 16),
                      static_cast<uint8_t>(last >> 8),  static_cast<uint8_t>(last),
                      0, 0, kSectorBytes >> 8, kSectorBytes & 0xFF};
  std::memcpy(c.data, reply, sizeof reply);
  return true;
}

bool EmulatedDisk::PastEnd(uint32_t lba, uint32_t count) {
  // Summed in 64 bits so an LBA near 2^32 plus the count cannot wrap past the check.
  const bool past = uint64_t{lba} + count > identity_.capacity;
  if (past) ++commandsPastEnd_;
  return past;
}

bool EmulatedDisk::ReadLogical(Command& c, uint32_t lba, uint32_t count) {
  // Counted before the length check, so a malformed request past the end still adds to
  // commandsPastEnd_.
  const bool past = PastEnd(lba, count);
  if (!Expect(c, count * kSectorBytes, true)) return false;
  if (past) return Fail(kIllegalRequest, 0x21);  // LBA out of range
  // Set before the fault checks, so a read that then fails still moves the zone ReadL2PTable
  // picks.
  lastReadLba_ = lba;
  if (faults_.ReadFails(true, lba, count)) return Fail(kMediumError, 0x11);  // unrecovered read error
  if (!sectors_->Read(lba, count, c.data)) return Fail(kMediumError, 0x11);
  for (uint32_t i = 0; i < count; ++i)
    if (faults_.ChipCorrupt(ChipOfSector(lba + i))) c.data[uint64_t{i} * kSectorBytes] ^= 0xFF;
  faults_.ApplyBitFlips(true, lba, count, kSectorBytes, c.data);
  return true;
}

bool EmulatedDisk::WriteLogical(Command& c, uint32_t lba, uint32_t count, bool honourWriteProtect) {
  const bool past = PastEnd(lba, count);
  if (!Expect(c, count * kSectorBytes, false)) return false;
  if (past) return Fail(kIllegalRequest, 0x21);
  // Only the spec's flag blocks writes here; the settle count and stuck fault affect only
  // ModeSense.
  if (honourWriteProtect && spec_.writeProtect) return Fail(kDataProtect, 0x27);  // write protected
  if (faults_.WriteFails(lba, count)) return Fail(kMediumError, 0x0C);
  // A logical block past what the flash holds has no physical block.
  if (!room_.Holds(lba, count)) return Fail(kMediumError, 0x0C);
  // With a flash file, a saveFail fault for this opcode also refuses sector writes.
  if (!flashFile_.empty() && faults_.SaveFails(c.cdb[0], c.cdb[1])) return Fail(kMediumError, 0x0C);  // the image refuses it
  // StoreSectors records the change and, on failure, the store's problem, which Execute reports.
  if (!StoreSectors(sectors_->Write(lba, count, c.data))) return Fail(kMediumError, 0x0C);  // write error
  return true;
}

bool EmulatedDisk::Read10(Command& c) {
  // The sector count is CDB bytes 7 and 8, big-endian, up to 65535.
  return ReadLogical(c, CdbAddress(c.cdb), uint32_t{c.cdb[7]} << 8 | c.cdb[8]);
}

bool EmulatedDisk::Write10(Command& c) {
  return WriteLogical(c, CdbAddress(c.cdb), uint32_t{c.cdb[7]} << 8 | c.cdb[8], true);
}

}  // namespace trevik::emu
