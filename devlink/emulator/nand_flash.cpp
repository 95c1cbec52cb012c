/*
 * Holds the flash sparsely: a page missing from the map reads as its initial state, 0xFF data or
 * the factory pattern while its block keeps that flag, and a 0xFF spare unless the page carries a
 * factory bad mark. Program stores a page on first touch and ANDs bytes into it, Poke overwrites
 * it and EraseUnit drops a unit's stored pages. Each page or block change is logged for the change
 * records the file code encodes.
 */
#include "devlink/emulator/nand_flash.h"

#include <cstring>

#include "devlink/device_record.h"

namespace trevik::emu {

namespace {

constexpr uint8_t kUnitA[16] = {0x1C, 0x1C, 0x71, 0x71, 0xC7, 0xC7, 0x1C, 0x1C,
                                0x71, 0x71, 0xC7, 0xC7, 0xAA, 0x55, 0xAA, 0x55};
constexpr uint8_t kUnitB[16] = {0x1C, 0x71, 0xC7, 0x1C, 0x71, 0xC7, 0xFF, 0xFF,
                                0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00};

// A spare counts as marked when byte 5 is not 0xFF, or byte 4 is neither 0xFF nor 0x01; the
// factory mark InitialSpare writes, both bytes 0x00, meets this.
bool SpareMarked(const uint8_t* spare) {
  return spare[5] != 0xFF || (spare[4] != 0xFF && spare[4] != 0x01);
}

}  // namespace

// Byte i takes byte i % 16 of the chosen unit, so the pattern repeats every 16 bytes whatever the
// page size.
void FillFactoryPattern(const Geometry& g, uint8_t* data, uint32_t bytes) {
  bool unitA = IsPlaneFlashType(g.config.flashType) ? g.pageSize == 4096 : g.config.blockStride == 64;
  const uint8_t* unit = unitA ? kUnitA : kUnitB;
  for (uint32_t i = 0; i < bytes; ++i) data[i] = unit[i % 16];
}

NandFlash::NandFlash(const Geometry& geometry) : geometry_(geometry), blocks_(geometry.totalBlocks) {}

void NandFlash::SetFactoryBad(uint32_t block) {
  if (block >= blocks_.size()) return;
  blocks_[block].flags |= kFactoryBad;
  ChangedBlock(block);
}

// Factory-bad blocks never take the pattern flag, and only blocks whose flags really change are
// logged, so a repeated call logs nothing.
void NandFlash::SetFactoryPattern(bool on) {
  for (uint32_t block = 0; block < blocks_.size(); ++block) {
    BlockState& b = blocks_[block];
    const uint8_t flags = b.flags;
    if (on && !(b.flags & kFactoryBad)) b.flags |= kFactoryPattern;
    if (!on) b.flags &= ~kFactoryPattern;
    if (b.flags != flags) ChangedBlock(block);
  }
}

void NandFlash::InitialData(uint32_t page, uint8_t* data) const {
  if (blocks_[geometry_.BlockOf(page)].flags & kFactoryPattern)
    FillFactoryPattern(geometry_, data, geometry_.pageSize);
  else
    std::memset(data, 0xFF, geometry_.pageSize);
}

void NandFlash::InitialSpare(uint32_t page, uint8_t* spare) const {
  std::memset(spare, 0xFF, kSpareBytes);
  if (!IsFactoryBad(geometry_.BlockOf(page))) return;
  // The flash type puts the factory mark on one page of each erase unit: the
  // last with the mark-in-last-page flag, else the first. Two-half-block
  // flash marks both, as the scans of its families read either.
  const uint8_t flags = geometry_.config.flashFlags;
  // With 64 pages per unit at a stride of 64, page 127 has offset 63 and is marked under either
  // flag, while page 64, offset 0, is marked unless only the mark-in-last-page flag is set.
  const uint32_t offset = page % geometry_.unitStride, last = geometry_.pagesPerUnit - 1;
  const bool marked = (flags & kFlagHalfBlocks)       ? (offset == 0 || offset == last)
                      : (flags & kFlagMarkInLastPage) ? offset == last
                                                      : offset == 0;
  if (marked) spare[4] = spare[5] = 0x00;
}

void NandFlash::ReadData(uint32_t page, uint8_t* data) const {
  auto it = pages_.find(page);
  if (it != pages_.end() && it->second.data)
    std::memcpy(data, it->second.data.get(), geometry_.pageSize);
  else
    InitialData(page, data);
}

void NandFlash::ReadSpare(uint32_t page, uint8_t* spare) const {
  auto it = pages_.find(page);
  if (it != pages_.end())
    std::memcpy(spare, it->second.spare, kSpareBytes);
  else
    InitialSpare(page, spare);
}

// Logs the page before the map changes; a new entry starts with InitialSpare's bytes so ANDing
// keeps any factory mark, and its data stays null until data is programmed.
NandFlash::Page& NandFlash::Stored(uint32_t page) {
  ChangedPage(page);
  auto [it, added] = pages_.try_emplace(page);
  if (added) InitialSpare(page, it->second.spare);
  return it->second;
}

// Bits only fall from 1 to 0: the first data program copies the initial data in before ANDing, so
// 0xFF programmed with 0x0F and then 0xF0 ends as 0x00.
void NandFlash::Program(uint32_t page, const uint8_t* data, const uint8_t* spare) {
  Page& p = Stored(page);
  if (data) {
    if (!p.data) {
      p.data = std::make_unique<uint8_t[]>(geometry_.pageSize);
      InitialData(page, p.data.get());
    }
    for (uint32_t i = 0; i < geometry_.pageSize; ++i) p.data[i] &= data[i];
  }
  if (spare)
    for (uint32_t i = 0; i < kSpareBytes; ++i) p.spare[i] &= spare[i];
}

void NandFlash::Poke(uint32_t page, const uint8_t* data, const uint8_t* spare) {
  Page& p = Stored(page);
  if (data) {
    if (!p.data) p.data = std::make_unique<uint8_t[]>(geometry_.pageSize);
    std::memcpy(p.data.get(), data, geometry_.pageSize);
  }
  if (spare) std::memcpy(p.spare, spare, kSpareBytes);
}

// The ordered map gives the unit's pages as the keys from its start up to the next unit's start;
// each is logged before removal, which EncodeChanges turns into an erase entry. With two units per
// block, unit 7 is in block 3.
void NandFlash::EraseUnit(uint32_t unit) {
  uint32_t first = geometry_.UnitStart(unit);
  const auto begin = pages_.lower_bound(first), end = pages_.lower_bound(first + geometry_.unitStride);
  for (auto it = begin; it != end; ++it) ChangedPage(it->first);
  pages_.erase(begin, end);
  const uint32_t block = unit / geometry_.unitsPerBlock;
  BlockState& b = blocks_[block];
  b.flags &= ~kFactoryPattern;
  ++b.eraseCount;
  ChangedBlock(block);
}

// For block 2 with a block stride of 128 and units of 64 pages at a stride of 64, the second
// unit's checked pages are 320 and 383.
bool NandFlash::IsMarked(uint32_t block) const {
  uint8_t spare[kSpareBytes];
  for (uint32_t u = 0; u < geometry_.unitsPerBlock; ++u) {
    uint32_t first = block * geometry_.config.blockStride + u * geometry_.unitStride;
    for (uint32_t page : {first, first + geometry_.pagesPerUnit - 1}) {
      ReadSpare(page, spare);
      if (SpareMarked(spare)) return true;
    }
  }
  return false;
}

// Pages still in their initial state cost nothing.
uint64_t NandFlash::StoredBytes() const {
  uint64_t bytes = 0;
  for (const auto& [page, p] : pages_) bytes += kSpareBytes + (p.data ? geometry_.pageSize : 0);
  return bytes;
}

}  // namespace trevik::emu
