/*
 * Builds one emulated disk from its port spec and runs each SCSI request through an opcode
 * dispatcher. The constructor restores the NAND state from the flash file when it loads, otherwise
 * seeds factory bad blocks and the factory pattern, then reads the identity from the flash, which
 * sets the capacity and the size the sector store reserves. Execute picks the handler, applies
 * injected delays and failures, then keeps any flash change through KeepFlashChanges and turns a
 * flash-file or sector-store failure into a medium error before tracing the request. The helpers
 * that follow erase, mark and map blocks for the flash commands.
 */
#include "devlink/emulator/emulated_disk.h"

#include <ext/stdio_filebuf.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <istream>
#include <thread>

#include "devlink/emulator/cdb_fields.h"

namespace trevik::emu {

namespace {

// Space-fills width bytes, then copies the text over them truncated, with no terminator.
void CopyPadded(uint8_t* out, const std::string& text, size_t width) {
  std::memset(out, ' ', width);
  std::memcpy(out, text.data(), std::min(text.size(), width));
}

}  // namespace

EmulatedDisk::EmulatedDisk(const PortSpec& desc, uint32_t traceLimit, std::unique_ptr<SectorStore> sectors,
                           std::string flashFile, int flashFd)
    : spec_(desc),
      traits_(TraitsOf(desc.controller)),
      flash_(desc.geometry),
      sectors_(std::move(sectors)),
      flashFile_(std::move(flashFile)),
      faults_(spec_.faults),
      trace_(traceLimit),
      pageBuffer_(desc.geometry.pageSize) {
  bool restored = false;
  if (flashFd >= 0) {
    struct stat st {};
    // The size is taken before loading to spot bytes past what Load accepts; a failed fstat counts
    // as 0, so nothing is marked to cut.
    const uint64_t fileBytes = ::fstat(flashFd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    // The buffer closes flashFd when this block ends, whether or not Load succeeds.
    __gnu_cxx::stdio_filebuf<char> file(flashFd, std::ios::in | std::ios::binary);  // closes the descriptor
    std::istream in(&file);
    uint64_t validBytes = 0;
    restored = flash_.Load(in, validBytes);
    if (restored) {
      // Changes go after the records read; a record cut short is cut off.
      flashFileSnapshotBytes_ = validBytes;
      flashFileBytes_ = validBytes;
      // A record cut short, say 40 bytes of a 100-byte one, leaves bytes past validBytes, which
      // AppendFlashRecord truncates before its next record.
      flashFileTailToCut_ = fileBytes > validBytes;
    } else {
      // Another geometry or a damaged file: keep it aside, start blank.
      std::fprintf(stderr, "DEVLNK: %s does not fit port %d's flash; kept as %s.old\n", flashFile_.c_str(),
                   desc.index, flashFile_.c_str());
      std::error_code ec;
      // A failed rename is ignored; the disk still starts blank and, with no state of its own in
      // the file yet, its first kept change rewrites the file whole.
      std::filesystem::rename(flashFile_, flashFile_ + ".old", ec);
    }
  }
  if (!restored) {
    // Ranges are inclusive and clipped to totalBlocks; a restored flash keeps its own bad blocks.
    for (const auto& [first, last] : desc.badBlocks.Ranges())
      for (uint64_t b = first; b <= last && b < desc.geometry.totalBlocks; ++b)
        flash_.SetFactoryBad(static_cast<uint32_t>(b));
    flash_.SetFactoryPattern(desc.factoryPattern);
  }
  flash_.ForgetChanges();  // the first change writes the state as a whole
  // Presets go through RegisterSlot, so bank 3 presets land in bank 2.
  for (const RegisterInit& r : desc.registers) RegisterSlot(r.bank, r.address) = r.value;
  hasSensor_ = desc.sensor.value_or(traits_.hasSensorByDefault);

  // fallback_ is built from the spec and handed with the flash to ReadControllerIdentity.
  uint8_t* inquiry = fallback_.inquiry;
  inquiry[0] = desc.deviceType;
  inquiry[1] = 0x80;  // removable
  inquiry[2] = 0x02;
  inquiry[3] = 0x02;
  inquiry[4] = 75;    // additional length: 80 bytes in all, with the controller signature
  CopyPadded(inquiry + 8, desc.vendor, 8);
  CopyPadded(inquiry + 16, desc.product, 16);
  CopyPadded(inquiry + 32, desc.revision, 4);
  fallback_.vid = desc.vid.value_or(traits_.defaultVid);
  fallback_.pid = desc.pid.value_or(traits_.defaultPid);
  // Must follow the restore or seeding, since the identity is read from the flash.
  LoadIdentity();
}

void EmulatedDisk::LoadIdentity() {
  identity_ = ReadControllerIdentity(flash_, traits_, fallback_);
  room_ = FlashRoom(flash_, identity_.zoneBlocks);
  // The image covers what the flash holds, never more.
  sectors_->Reserve(std::min(identity_.capacity, room_.End()));
}

// An unknown opcode gives nullptr, which Execute answers as an invalid operation code.
EmulatedDisk::Handler EmulatedDisk::HandlerFor(uint8_t opcode) {
  switch (opcode) {
    case 0x00: return &EmulatedDisk::TestUnitReady;
    case 0x03: return &EmulatedDisk::RequestSense;
    case 0x12: return &EmulatedDisk::Inquiry;
    case 0x1A: return &EmulatedDisk::ModeSense;
    case 0x25: return &EmulatedDisk::ReadCapacity;
    case 0x28: return &EmulatedDisk::Read10;
    case 0x29: return &EmulatedDisk::ReadL2PTable;
    case 0x2A: return &EmulatedDisk::Write10;
    case 0xCF: return &EmulatedDisk::Sensor;
    case 0xF1: return &EmulatedDisk::VendorF1;
    case 0xF2: return &EmulatedDisk::ReadFlashConfig;
    case 0xF7: return &EmulatedDisk::EndBlockPass;
    case 0xF8: return &EmulatedDisk::ReadPages;
    case 0xF9: return &EmulatedDisk::ReadSpareArea;
    case 0xFA: return &EmulatedDisk::WritePages;
    case 0xFB: return &EmulatedDisk::MarkBadBlock;
    case 0xFD: return &EmulatedDisk::Controller;
    case 0xFE: return &EmulatedDisk::EraseBlock;
    default: return nullptr;
  }
}

int EmulatedDisk::Execute(trevik::ScsiCommandBlock& block) {
  ++commands_;
  DevLnkEmuTraceEntry entry{};
  // The copy is clipped to the entry's array, but cdbLength keeps the full length.
  size_t cdbLength = std::min<size_t>(block.CdbLength, sizeof entry.cdb);
  std::memcpy(entry.cdb, block.Cdb, cdbLength);
  entry.cdbLength = block.CdbLength;
  entry.dataIn = block.DataIn;
  entry.opcode = block.Cdb[0];
  entry.sub = block.Cdb[1];
  entry.length = block.DataTransferLength;
  // Only 10-byte CDBs get their address and count traced.
  if (block.CdbLength == 10) {
    entry.address = CdbAddress(block.Cdb);
    entry.count = uint32_t{block.Cdb[7]} << 8 | block.Cdb[8];
  }

  // Holds the trace entry by reference, so handlers such as EraseBlock add to it.
  Command c{block.Cdb, static_cast<uint8_t*>(block.DataBuffer), block.DataTransferLength, block.DataIn != 0,
            entry};
  bool ok = false;
  sectorsChanged_ = false;
  sectorsProblem_.clear();
  // Compared after the handler to tell whether this command changed the flash.
  const size_t changesBefore = flash_.PendingChanges();
  Handler handler = HandlerFor(block.Cdb[0]);
  // The delay applies before any check, so a request that then fails is delayed too.
  if (uint32_t ms = faults_.DelayMs(entry.opcode, entry.sub)) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  // A nonzero length with no buffer is refused before any fault or handler runs.
  if (block.DataTransferLength && !block.DataBuffer)
    ok = Fail(0x05, 0x24);
  else if (faults_.CommandFails(entry.opcode, entry.sub))
    ok = Fail(0x04, 0x00);  // hardware error
  else if (!handler)
    ok = Fail(0x05, 0x20);  // invalid command operation code
  else
    ok = (this->*handler)(c);
  // A success wipes an earlier failure's sense, so sense only describes the last failed command;
  // RequestSense clears it itself.
  if (ok && entry.opcode != 0x03) std::memset(sense_, 0, sizeof sense_);

  // A command that changed the flash is answered once the change (with
  // any a command before could not keep) is kept; a change that cannot be
  // kept is a failed write, as on a real disk.
  std::string error;
  // A pending whole-state request forces keeping even with no new change.
  const bool changed = wholeFlashStateDue_ || flash_.PendingChanges() != changesBefore;
  if (changed && !KeepFlashChanges(entry.opcode, entry.sub, error)) {
    std::fprintf(stderr, "DEVLNK: %s\n", error.c_str());
    ok = Fail(0x03, 0x0C);  // medium error: write error
  }
  // So is a change the sector image did not take: an erase that left the
  // sectors' data in it, a write that did not reach the file.
  if (!sectorsProblem_.empty()) {
    std::fprintf(stderr, "DEVLNK: %s\n", sectorsProblem_.c_str());
    // A sector-store failure fails the command even when the handler succeeded.
    ok = Fail(0x03, 0x0C);
  }
  entry.sectorsChanged = sectorsChanged_ ? 1 : 0;
  entry.result = ok ? 0 : 1;
  trace_.Add(entry);
  // Checked against the total count including this command.
  if (faults_.UnplugDue(commands_)) unplugRequested_ = true;
  return entry.result;
}

void EmulatedDisk::Sense(uint8_t key, uint8_t asc) {
  sense_[0] = key;
  sense_[1] = asc;
  sense_[2] = 0;
}

bool EmulatedDisk::Expect(const Command& c, uint32_t bytes, bool dataIn) {
  // With zero bytes either direction flag is accepted, since nothing moves.
  if (c.length != bytes || (bytes && c.dataIn != dataIn)) return Fail(0x05, 0x24);  // invalid field in CDB
  return true;
}

uint8_t& EmulatedDisk::RegisterSlot(uint8_t bank, uint16_t address) {
  uint32_t page = bank == 3 ? 2 : bank;  // bank 3 is the write side of bank 2
  // Bank 2, address 0x0010 gives key 0x20010.
  return registers_[page << 16 | address];
}

uint8_t EmulatedDisk::Register(uint8_t bank, uint16_t address) const {
  uint32_t page = bank == 3 ? 2 : bank;
  auto it = registers_.find(page << 16 | address);
  // An unset register reads as 0 and is not inserted.
  return it == registers_.end() ? 0 : it->second;
}

void EmulatedDisk::FillInfo(DevLnkEmuDiskInfo& info) const {
  const Geometry& g = flash_.geometry();
  info = {};
  info.plugged = 1;
  info.chipCode = traits_.chipCode;
  info.flashType = g.config.flashType;
  info.flashFlags = g.config.flashFlags;
  info.pagesPerBlock = g.config.pagesPerBlock;
  info.zonesPerChip = g.config.zonesPerChip;
  info.chipCount = g.config.chipCount;
  info.planes = static_cast<uint8_t>(g.planes);
  info.blocksPerZone = g.config.blocksPerZone;
  info.blockStride = g.config.blockStride;
  info.logicalBlocksPerZone = identity_.logicalBlocksPerZone;
  info.vid = identity_.vid;
  info.pid = identity_.pid;
  info.pageSize = g.pageSize;
  info.eraseUnitPages = g.unitStride;
  info.totalBlocks = g.totalBlocks;
  info.capacity = identity_.capacity;
  info.sectorSize = kSectorBytes;
  info.infoCopy = identity_.infoCopy;
  info.commandCount = commands_;
  info.commandsPastEnd = commandsPastEnd_;
  info.storedBytes = flash_.StoredBytes() + sectors_->StoredBytes();
  // One byte is held back, so the zeroed info leaves the description terminated.
  spec_.description.copy(info.description, sizeof info.description - 1);
}

// ---- flash helpers ----

bool EmulatedDisk::EraseUnit(uint32_t unit) {
  uint32_t block = unit / flash_.geometry().unitsPerBlock;
  // A factory-bad block or injected erase fault leaves both the flash and the logical sectors
  // untouched.
  if (flash_.IsFactoryBad(block) || faults_.EraseFails(block, flash_.Block(block).eraseCount)) return false;
  flash_.EraseUnit(unit);
  BlankLogicalOf(block);
  return true;
}

bool EmulatedDisk::EraseWholeBlock(uint32_t block, bool markFailures) {
  const Geometry& g = flash_.geometry();
  bool good = true;
  for (uint32_t u = 0; u < g.unitsPerBlock; ++u) {
    uint32_t unit = block * g.unitsPerBlock + u;
    // A failed unit does not stop the loop; every unit is tried and one failure makes the result
    // false.
    if (EraseUnit(unit)) continue;
    good = false;
    if (markFailures) MarkUnit(unit);
  }
  return good;
}

void EmulatedDisk::MarkUnit(uint32_t unit) {
  const Geometry& g = flash_.geometry();
  MarkPage(g.UnitStart(unit));
  MarkPage(g.UnitStart(unit) + g.pagesPerUnit - 1);
}

void EmulatedDisk::MarkBlock(uint32_t block) {
  for (uint32_t u = 0; u < flash_.geometry().unitsPerBlock; ++u) MarkUnit(block * flash_.geometry().unitsPerBlock + u);
}

void EmulatedDisk::MarkPage(uint32_t page) {
  uint8_t mark[kSpareBytes];
  std::memset(mark, 0xFF, sizeof mark);
  // The mark is a 0xFF spare with bytes 4 and 5 zeroed, programmed with no page data.
  mark[4] = mark[5] = 0x00;
  flash_.Program(page, nullptr, mark);
}

bool EmulatedDisk::LatentBad(uint32_t block) const {
  // A marked block is already known bad, so it is never latent.
  if (flash_.IsMarked(block)) return false;
  if (faults_.EraseFails(block, flash_.Block(block).eraseCount)) return true;
  uint32_t stride = flash_.geometry().config.blockStride;
  // Otherwise a program fault anywhere in the blockStride-long range starting at block times
  // blockStride makes it latent.
  return faults_.ProgramFaultIn(block * stride, stride);
}

void EmulatedDisk::BlankLogicalOf(uint32_t block) {
  if (block < 2) return;  // blocks 0 and 1 hold the info block, no user data
  uint64_t stride = flash_.geometry().config.blockStride;
  // Block 2 maps to sectors 0 onward: with stride 32, block 5 covers sectors 96 to 127.
  uint64_t first = (block - 2) * stride;
  if (first >= identity_.capacity) return;
  // Clipped to the capacity, so the last block may blank fewer sectors.
  uint64_t count = std::min<uint64_t>(stride, identity_.capacity - first);
  StoreSectors(sectors_->Blank(static_cast<uint32_t>(first), static_cast<uint32_t>(count)));
}

bool EmulatedDisk::StoreSectors(bool stored) {
  // Any call marks the command as changing the sectors, even a failed one; only the first problem
  // is kept.
  sectorsChanged_ = true;
  if (!stored && sectorsProblem_.empty()) sectorsProblem_ = sectors_->Problem();
  return stored;
}

bool EmulatedDisk::RangeBlocks(const uint8_t* cdb, uint32_t count, uint32_t& first, uint32_t& blocks) const {
  const Geometry& g = flash_.geometry();
  uint32_t chip = cdb[3];
  uint32_t page = CdbChipPage(cdb);
  // Page 256 with 2 range planes and 64 pages per block gives local block 8.
  uint32_t local = static_cast<uint32_t>(uint64_t{page} * g.RangePlanes() / g.config.pagesPerBlock);
  if (chip >= g.config.chipCount || local >= g.blocksPerChip) return false;
  first = chip * g.blocksPerChip + local;
  // Blocks are clipped to the end of the chip.
  blocks = std::min(count, g.blocksPerChip - local);
  return true;
}

uint32_t EmulatedDisk::ChipOfSector(uint32_t lba) const {
  uint32_t chips = flash_.geometry().config.chipCount;
  uint32_t perChip = identity_.capacity / chips;
  // Sectors split evenly across chips, the remainder going to the last one; a capacity below the
  // chip count gives 0 per chip, so everything maps to chip 0.
  return perChip ? std::min(lba / perChip, chips - 1) : 0;
}

}  // namespace trevik::emu
