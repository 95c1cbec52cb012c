#pragma once
// The logical sectors of one disk (512 bytes each), sparse: unwritten
// sectors read 0x00 and cost nothing. Kept in memory, or in a sparse image
// file that outside tools can read.
#include <cstdint>
#include <memory>
#include <string>

namespace trevik::emu {

inline constexpr uint32_t kSectorBytes = 512;

class SectorStore {
 public:
  virtual ~SectorStore() = default;
  virtual bool Read(uint32_t lba, uint32_t count, uint8_t* buffer) = 0;
  // False when the sectors were not stored (Problem tells why).
  virtual bool Write(uint32_t lba, uint32_t count, const uint8_t* buffer) = 0;
  // Returns the sectors to unwritten (0x00); false when they may still hold
  // their data (Problem tells why).
  virtual bool Blank(uint32_t lba, uint32_t count) = 0;
  // True while what was stored stays the disk's: for an image, the file at
  // its path is still the one opened at the plug (Problem tells otherwise).
  virtual bool InPlace() = 0;
  // Why the last Write, Blank or InPlace failed: the file and the reason.
  virtual const std::string& Problem() const = 0;
  // The image covers at least this many sectors (a file grows, never shrinks).
  virtual void Reserve(uint32_t sectors) = 0;
  virtual uint64_t StoredBytes() const = 0;
};

std::unique_ptr<SectorStore> MakeMemorySectorStore();
// Opens (creating when missing) a sparse image file; null with `error` set
// when it cannot be opened.
std::unique_ptr<SectorStore> OpenImageSectorStore(const std::string& path, std::string& error);

}  // namespace trevik::emu
