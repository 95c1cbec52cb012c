#pragma once
// The NAND array of one disk: pages of data and a 16-byte spare area, grouped
// in erase units (a block, or half a block). Erased pages read 0xFF and
// programming only clears bits until the unit is erased. Only pages that were
// programmed are stored; per block the array keeps an erase count and flags.
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devlink/emulator/flash_geometry.h"

namespace trevik::emu {

inline constexpr uint32_t kSpareBytes = 16;

class NandFlash {
 public:
  enum BlockFlag : uint8_t {
    kFactoryBad = 0x01,     // marked bad by the maker; erases fail
    kFactoryPattern = 0x02, // still holds the maker's test pattern (never erased or written)
  };
  struct BlockState {
    uint32_t eraseCount = 0;
    uint8_t flags = 0;
  };

  explicit NandFlash(const Geometry& geometry);

  const Geometry& geometry() const { return geometry_; }
  bool ValidPage(uint32_t page) const { return page < geometry_.PageAddresses(); }

  void ReadData(uint32_t page, uint8_t* data) const;   // pageSize bytes
  void ReadSpare(uint32_t page, uint8_t* spare) const; // 16 bytes
  // AND-programs data and/or spare (either may be null).
  void Program(uint32_t page, const uint8_t* data, const uint8_t* spare);
  // Sets the page's content exactly (test set-up), either part may be null.
  void Poke(uint32_t page, const uint8_t* data, const uint8_t* spare);
  // Returns the unit to 0xFF and counts the erase; the caller decides whether
  // the erase succeeds at all.
  void EraseUnit(uint32_t unit);

  // Bytes 4-5 of the first or last page of any unit of the block carry a mark.
  bool IsMarked(uint32_t block) const;
  bool IsFactoryBad(uint32_t block) const { return blocks_[block].flags & kFactoryBad; }
  const BlockState& Block(uint32_t block) const { return blocks_[block]; }
  void SetFactoryBad(uint32_t block);
  void SetFactoryPattern(bool on);

  uint64_t StoredBytes() const;

  // The flash state as a byte stream (a backing folder's flash file, laid
  // out as flash_file_layout.h tells). Load takes a snapshot and the change
  // records after it; false when the stream does not describe this
  // geometry. `validBytes` is how much of the stream the snapshot and its
  // whole records take: what follows is a record cut short.
  void Save(std::ostream& out) const;
  bool Load(std::istream& in, uint64_t& validBytes);

  // The pages and blocks changed since the last ForgetChanges, as one
  // change record of their present state, appended to `out`.
  bool HasChanges() const { return PendingChanges() != 0; }
  size_t PendingChanges() const { return changedPages_.size() + changedBlocks_.size(); }
  void EncodeChanges(std::string& out) const;
  void ForgetChanges();

 private:
  struct Page {
    std::unique_ptr<uint8_t[]> data;  // null: data still as before programming started
    uint8_t spare[kSpareBytes];
  };
  Page& Stored(uint32_t page);
  void ChangedPage(uint32_t page) { changedPages_.push_back(page); }
  void ChangedBlock(uint32_t block) { changedBlocks_.push_back(block); }
  void InitialData(uint32_t page, uint8_t* data) const;
  void InitialSpare(uint32_t page, uint8_t* spare) const;

  Geometry geometry_;
  std::vector<BlockState> blocks_;
  std::map<uint32_t, Page> pages_;  // ordered, so a unit's pages form one range
  std::vector<uint32_t> changedPages_, changedBlocks_;  // may repeat
};

// The maker's test pattern, a 16-byte unit repeated: unit A (first word
// 0x71711C1C) on multi-plane types with 4 KB pages and on other types with a
// block stride of 64, else unit B (first word 0x1CC7711C): the word the
// factory-pattern probes look for.
void FillFactoryPattern(const Geometry& geometry, uint8_t* data, uint32_t bytes);

}  // namespace trevik::emu
