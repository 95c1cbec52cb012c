// The vendor commands that address the flash directly: configuration, pages,
// spare areas, marks, erases and the logical-to-physical table.
#include <algorithm>
#include <cstring>

#include "devlink/emulator/cdb_fields.h"
#include "devlink/emulator/emulated_disk.h"

namespace trevik::emu {

namespace {

// Sense keys handed to Fail; the ASC passed beside each one picks the reason within that key.
constexpr uint8_t kMediumError = 0x03, kIllegalRequest = 0x05;

// Writes the low 16 bits of v most significant byte first into p[0] and p[1], dropping higher
// bits; 0x0400 becomes bytes 04 00.
void PutBigEndian16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

}  // namespace

// Answers only a 12-byte data-in transfer. Geometry fields are packed with the 16-bit ones
// big-endian at offsets 3, 7 and 9, but offset 9 carries the logical blocks per zone from the
// identity read out of the info block, not from the geometry. Byte 11 is always zero.
bool EmulatedDisk::ReadFlashConfig(Command& c) {
  if (!Expect(c, 12, true)) return false;
  const FlashConfigFields& f = flash_.geometry().config;
  uint8_t* r = c.data;
  r[0] = f.flashType;
  r[1] = f.flashFlags;
  r[2] = f.pagesPerBlock;
  PutBigEndian16(r + 3, f.blocksPerZone);
  r[5] = f.zonesPerChip;
  r[6] = f.chipCount;
  PutBigEndian16(r + 7, f.blockStride);
  PutBigEndian16(r + 9, identity_.logicalBlocksPerZone);
  r[11] = 0;
  return true;
}

// Arms writeProtectSettle_ from the spec, so that many following ModeSense answers report write
// protect; any data transfer is refused.
bool EmulatedDisk::VendorF1(Command& c) {
  if (!Expect(c, 0, true)) return false;
  writeProtectSettle_ = spec_.writeProtectSettle;
  return true;
}

// Only counts passes; any nonzero transfer length is refused by Expect.
bool EmulatedDisk::EndBlockPass(Command& c) {
  if (!Expect(c, 0, true)) return false;
  ++blockPasses_;
  return true;
}

bool EmulatedDisk::ReadPages(Command& c) {
  const Geometry& g = flash_.geometry();
  // CDB byte 8 is the page count, so one read covers at most 255 pages.
  uint32_t page = CdbAddress(c.cdb), count = c.cdb[8];
  // The transfer must be exactly count pages: 4 pages of 2048 bytes need 8192 bytes in.
  if (!Expect(c, count * g.pageSize, true)) return false;
  // The length is checked first, so a wrong length reports as an invalid CDB field even when the
  // pages are also out of range.
  if (!ValidPages(page, count)) return Fail(kIllegalRequest, 0x21);
  // An injected read fault fails the whole request before any page is copied; false selects page
  // addresses, where ReadLogical passes true for sectors.
  if (faults_.ReadFails(false, page, count)) return Fail(kMediumError, 0x11);
  // The offset is widened to 64 bits so page index times page size cannot wrap.
  for (uint32_t i = 0; i < count; ++i) flash_.ReadData(page + i, c.data + uint64_t{i} * g.pageSize);
  // Bit flips land in the reply buffer only; the stored pages stay intact.
  faults_.ApplyBitFlips(false, page, count, g.pageSize, c.data);
  return true;
}

bool EmulatedDisk::ReadSpareArea(Command& c) {
  uint32_t page = CdbAddress(c.cdb);
  // No read or bit-flip faults apply to spare reads, unlike ReadPages.
  if (!Expect(c, kSpareBytes, true)) return false;
  if (!flash_.ValidPage(page)) return Fail(kIllegalRequest, 0x21);
  flash_.ReadSpare(page, c.data);
  return true;
}

bool EmulatedDisk::WritePages(Command& c) {
  const Geometry& g = flash_.geometry();
  uint32_t page = CdbAddress(c.cdb), count = c.cdb[8];
  // FA 6C ... C6 writes info pages and tags their spare areas.
  bool infoWrite = c.cdb[1] == 0x6C && c.cdb[9] == 0xC6;
  // Any other nonzero CDB byte 1 is refused before the length check, so a plain page write needs
  // byte 1 zero.
  if (c.cdb[1] && !infoWrite) return Fail(kIllegalRequest, 0x24);
  if (!Expect(c, count * g.pageSize, false)) return false;
  if (!ValidPages(page, count)) return Fail(kIllegalRequest, 0x21);
  uint8_t tag[kSpareBytes];
  std::memset(tag, 0xFF, sizeof tag);
  // The tag is kInfoSpareTag padded with 0xFF to the spare size; it is only handed to Program for
  // an info write.
  std::memcpy(tag, kInfoSpareTag, sizeof kInfoSpareTag);
  for (uint32_t i = 0; i < count; ++i) {
    // A program fault stops at that page: earlier pages stay programmed, so a failed command can
    // leave a partial write.
    if (faults_.ProgramFails(page + i)) return Fail(kMediumError, 0x0C);
    flash_.Program(page + i, c.data + uint64_t{i} * g.pageSize, infoWrite ? tag : nullptr);
  }
  return true;
}

bool EmulatedDisk::MarkBadBlock(Command& c) {
  // A count of 0 is taken as 1, so at least the addressed page is marked.
  uint32_t page = CdbAddress(c.cdb), count = std::max<uint32_t>(c.cdb[8], 1);
  if (!Expect(c, 0, false)) return false;
  if (!ValidPages(page, count)) return Fail(kIllegalRequest, 0x21);
  for (uint32_t i = 0; i < count; ++i) MarkPage(page + i);
  return true;
}

bool EmulatedDisk::EraseBlock(Command& c) {
  uint32_t page = CdbAddress(c.cdb);
  if (!Expect(c, 1, true)) return false;
  if (!flash_.ValidPage(page)) return Fail(kIllegalRequest, 0x21);
  // The reply byte is 0 when the page's erase unit was erased and 1 when EraseUnit refused it; the
  // command itself still succeeds, so the host must read the byte.
  c.data[0] = EraseUnit(flash_.geometry().UnitOf(page)) ? 0 : 1;
  c.trace.reply = c.data[0];
  return true;
}

// Builds 2048 big-endian 16-bit entries for the zone holding the last sector read; entry k holds
// k, with bit 15 set when that physical block is factory bad or marked.
bool EmulatedDisk::ReadL2PTable(Command& c) {
  if (!Expect(c, 4096, true)) return false;
  const Geometry& g = flash_.geometry();
  const FlashConfigFields& f = g.config;
  uint32_t perZone = identity_.logicalBlocksPerZone;
  // For flash types 0x60 to 0x63 a zone spans half the identity's logical blocks, which changes
  // the zone the last read falls in.
  if (f.flashType >= 0x60 && f.flashType <= 0x63) perZone /= 2;
  uint64_t zoneSectors = uint64_t{f.blockStride} * perZone;
  // With stride 32 and 1000 blocks per zone a zone is 32000 sectors, so LBA 40000 lands in zone 1;
  // a zero product yields zone 0 rather than a division by zero.
  uint32_t zone = zoneSectors ? static_cast<uint32_t>(lastReadLba_ / zoneSectors) : 0;

  // Zone 0 stands in the first half of the table, every later zone only in
  // the second half, which starts at entry 512 with half-size zones (QD426
  // firmware keeps it at 1024 whatever the zones).
  const bool smallPage60 = f.flashType >= 0x60 && f.flashType <= 0x63;
  const bool halfZones = (f.flashFlags & kFlagHalfZones) && !smallPage60 && traits_.family != Family::Qd426;
  const uint32_t later = halfZones ? 512 : 1024;
  const uint32_t at = zone == 0 ? 0 : later;
  // Capped at blocksPerZone, 1024 and the room after the offset (1536 or 1024), so writes stay
  // within 4096 bytes: with half zones and 1024 blocks per zone, entries 512 to 1535 are filled.
  const uint32_t entries = std::min<uint32_t>({f.blocksPerZone, 1024, 2048 - later});
  std::memset(c.data, 0, 4096);
  for (uint32_t k = 0; k < entries; ++k) {
    uint64_t block = uint64_t{zone} * f.blocksPerZone + k;
    // The last zone can end at the flash's last block, leaving its trailing entries zero.
    if (block >= g.totalBlocks) break;
    uint32_t b = static_cast<uint32_t>(block);
    uint32_t entry = k | ((flash_.IsFactoryBad(b) || flash_.IsMarked(b)) ? 0x8000 : 0);
    PutBigEndian16(c.data + 2 * (at + k), entry);
  }
  // The trace records the LBA that chose the zone, not a CDB address.
  c.trace.address = lastReadLba_;
  return true;
}

}  // namespace trevik::emu
