// The flash state in its file: the snapshot, and the change records that
// follow it (flash_file_layout.h).
#include <algorithm>
#include <cstring>
#include <istream>
#include <ostream>

#include "devlink/emulator/flash_file_layout.h"
#include "devlink/emulator/nand_flash.h"

namespace trevik::emu {

namespace {

// A change record holds what one command changed: a whole-disk scan may
// mark every block, a page write a few hundred pages.
constexpr uint32_t kMaxRecordPayload = 256u << 20;

// Appends the value's raw bytes, in the machine's own byte order and layout.
template <typename T>
void Put(std::string& out, const T& value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Zero-initialised, so any field or padding not set here is written as zero.
StoredBlock ToStored(const NandFlash::BlockState& b) {
  StoredBlock stored{};
  stored.eraseCount = b.eraseCount;
  stored.flags = b.flags;
  return stored;
}

// Reads from a stream and counts what it took.
class CountingReader {
 public:
  explicit CountingReader(std::istream& in) : in_(in) {}
  // A failed read adds nothing to offset_, so offset() ends at the last item read whole, which
  // Load gives back as validBytes.
  bool Read(void* to, size_t bytes) {
    if (!in_.read(static_cast<char*>(to), static_cast<std::streamsize>(bytes))) return false;
    offset_ += bytes;
    return true;
  }
  template <typename T>
  bool Get(T& value) {
    return Read(&value, sizeof value);
  }
  uint64_t offset() const { return offset_; }

 private:
  std::istream& in_;
  uint64_t offset_ = 0;
};

// Reads from a payload held in memory.
class PayloadReader {
 public:
  explicit PayloadReader(std::string_view bytes) : bytes_(bytes) {}
  bool Read(void* to, size_t bytes) {
    // Compares with the bytes left rather than adding to at_, so a huge count cannot wrap round
    // and pass.
    if (bytes > bytes_.size() - at_) return false;
    std::memcpy(to, bytes_.data() + at_, bytes);
    at_ += bytes;
    return true;
  }
  template <typename T>
  bool Get(T& value) {
    return Read(&value, sizeof value);
  }
  bool AtEnd() const { return at_ == bytes_.size(); }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
};

}  // namespace

// Writes the head, every block state and the page count in one call, then each stored page as its
// head followed by pageSize data bytes when it holds data; the snapshot never uses the
// repeated-unit form, which Load refuses there.
void NandFlash::Save(std::ostream& out) const {
  SnapshotHead head{};
  std::memcpy(head.magic, kFlashFileMagic, sizeof head.magic);
  head.version = kFlashFileVersion;
  const FlashConfigFields& c = geometry_.config;
  head.config.flashType = c.flashType;
  head.config.flashFlags = c.flashFlags;
  head.config.pagesPerBlock = c.pagesPerBlock;
  head.config.blocksPerZone = c.blocksPerZone;
  head.config.zonesPerChip = c.zonesPerChip;
  head.config.chipCount = c.chipCount;
  head.config.blockStride = c.blockStride;
  head.config.logicalBlocksPerZone = c.logicalBlocksPerZone;
  head.pageSize = geometry_.pageSize;
  head.totalBlocks = geometry_.totalBlocks;
  std::string bytes;
  Put(bytes, head);
  bytes.reserve(bytes.size() + blocks_.size() * sizeof(StoredBlock));
  for (const BlockState& b : blocks_) Put(bytes, ToStored(b));
  Put(bytes, static_cast<uint64_t>(pages_.size()));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  for (const auto& [page, p] : pages_) {
    StoredPageHead stored{};
    stored.page = page;
    stored.hasData = p.data ? kWholeData : kSpareOnly;
    std::memcpy(stored.spare, p.spare, kSpareBytes);
    out.write(reinterpret_cast<const char*>(&stored), sizeof stored);
    if (p.data) out.write(reinterpret_cast<const char*>(p.data.get()), geometry_.pageSize);
  }
}

void NandFlash::EncodeChanges(std::string& out) const {
  // The logs may repeat, so copies are sorted and made unique. A logged page no longer stored was
  // erased: with logged pages 5, 5 and 9 and only page 5 still stored, the record lists 9 as
  // erased and writes page 5.
  std::vector<uint32_t> pages = changedPages_, blocks = changedBlocks_;
  for (std::vector<uint32_t>* list : {&pages, &blocks}) {
    std::sort(list->begin(), list->end());
    list->erase(std::unique(list->begin(), list->end()), list->end());
  }
  std::vector<uint32_t> erased;
  for (uint32_t page : pages)
    if (!pages_.count(page)) erased.push_back(page);
  // The record's own offset, so records can be appended to a buffer already holding others.
  const size_t start = out.size();
  ChangeRecordHead head{};
  std::memcpy(head.marker, kChangeRecordMarker, sizeof head.marker);
  Put(out, head);  // its length once the payload is there
  Put(out, static_cast<uint32_t>(erased.size()));
  for (uint32_t page : erased) Put(out, page);
  Put(out, static_cast<uint32_t>(pages.size() - erased.size()));
  for (uint32_t page : pages) {
    auto it = pages_.find(page);
    if (it == pages_.end()) continue;
    const uint8_t* data = it->second.data.get();
    // Data of period 16 are one unit repeated.
    const bool repeated = data && std::memcmp(data, data + kRepeatedUnitBytes, geometry_.pageSize - kRepeatedUnitBytes) == 0;
    StoredPageHead stored{};
    stored.page = page;
    // The shifted compare holds only when every byte equals the one kRepeatedUnitBytes further on,
    // so the page is its first unit again and just that unit is written; a spare-only page writes
    // no data.
    stored.hasData = !data ? kSpareOnly : repeated ? kRepeatedUnit : kWholeData;
    std::memcpy(stored.spare, it->second.spare, kSpareBytes);
    Put(out, stored);
    if (data) out.append(reinterpret_cast<const char*>(data), repeated ? kRepeatedUnitBytes : geometry_.pageSize);
  }
  Put(out, static_cast<uint32_t>(blocks.size()));
  for (uint32_t block : blocks) {
    StoredBlockChange change{};
    change.block = block;
    change.state = ToStored(blocks_[block]);
    Put(out, change);
  }
  // The length counts the payload after the head and is patched into the head written at start.
  head.payloadBytes = static_cast<uint32_t>(out.size() - start - sizeof head);
  std::memcpy(out.data() + start, &head, sizeof head);
}

// Clears only the logs; the stored state stays, so the next EncodeChanges covers only changes made
// after this.
void NandFlash::ForgetChanges() {
  changedPages_.clear();
  changedBlocks_.clear();
}

// Refuses a stream whose magic, version, config fields, page size or block count differ from this
// flash. Blocks and pages are built in locals and moved in only at the end, so a false return
// leaves the flash unchanged.
bool NandFlash::Load(std::istream& stream, uint64_t& validBytes) {
  CountingReader in(stream);
  SnapshotHead head{};
  if (!in.Get(head) || std::memcmp(head.magic, kFlashFileMagic, sizeof head.magic) ||
      head.version != kFlashFileVersion)
    return false;
  const FlashConfigFields& c = geometry_.config;
  const StoredFlashConfig& s = head.config;
  if (s.flashType != c.flashType || s.flashFlags != c.flashFlags || s.pagesPerBlock != c.pagesPerBlock ||
      s.blocksPerZone != c.blocksPerZone || s.zonesPerChip != c.zonesPerChip || s.chipCount != c.chipCount ||
      s.blockStride != c.blockStride || s.logicalBlocksPerZone != c.logicalBlocksPerZone ||
      head.pageSize != geometry_.pageSize || head.totalBlocks != geometry_.totalBlocks)
    return false;
  std::vector<StoredBlock> stored(head.totalBlocks);
  if (!in.Read(stored.data(), stored.size() * sizeof(StoredBlock))) return false;
  std::vector<BlockState> blocks(head.totalBlocks);
  for (size_t b = 0; b < blocks.size(); ++b) blocks[b] = {stored[b].eraseCount, stored[b].flags};
  std::map<uint32_t, Page> pages;
  // A page of the snapshot, or (`units`) of a change record.
  auto readPage = [this](auto& reader, std::map<uint32_t, Page>& into, bool units) {
    StoredPageHead page{};
    if (!reader.Get(page) || !ValidPage(page.page) || page.hasData > (units ? kRepeatedUnit : kWholeData))
      return false;
    Page& p = into[page.page];
    std::memcpy(p.spare, page.spare, kSpareBytes);
    p.data.reset();
    if (page.hasData == kSpareOnly) return true;
    p.data = std::make_unique<uint8_t[]>(geometry_.pageSize);
    if (page.hasData == kWholeData) return reader.Read(p.data.get(), geometry_.pageSize);
    if (!reader.Read(p.data.get(), kRepeatedUnitBytes)) return false;
    // Copies the first unit forward to each later unit offset until the page is full.
    for (uint32_t at = kRepeatedUnitBytes; at < geometry_.pageSize; at += kRepeatedUnitBytes)
      std::memcpy(p.data.get() + at, p.data.get(), kRepeatedUnitBytes);
    return true;
  };
  uint64_t count = 0;
  if (!in.Get(count)) return false;
  for (uint64_t i = 0; i < count; ++i)
    if (!readPage(in, pages, false)) return false;
  // From here validBytes covers the snapshot; each change record applied whole pushes it on.
  validBytes = in.offset();

  // The change records: each is taken whole or, from the first one that is
  // not all there, none.
  for (;;) {
    ChangeRecordHead record{};
    if (!in.Get(record) || std::memcmp(record.marker, kChangeRecordMarker, sizeof record.marker) ||
        record.payloadBytes > kMaxRecordPayload)
      break;
    std::string payload(record.payloadBytes, '\0');
    if (!in.Read(payload.data(), payload.size())) break;
    // Read whole before any of it is applied.
    PayloadReader r(payload);
    uint32_t n = 0;
    std::vector<uint32_t> erased;
    // A count larger than the payload could hold as 32-bit entries is refused before any entry is
    // read.
    bool whole = r.Get(n) && n <= payload.size() / sizeof(uint32_t);
    for (uint32_t i = 0; whole && i < n; ++i) whole = r.Get(erased.emplace_back()) && ValidPage(erased.back());
    std::map<uint32_t, Page> changed;
    whole = whole && r.Get(n);
    for (uint32_t i = 0; whole && i < n; ++i) whole = readPage(r, changed, true);
    std::vector<StoredBlockChange> blockChanges;
    whole = whole && r.Get(n) && n <= payload.size() / sizeof(StoredBlockChange);
    for (uint32_t i = 0; whole && i < n; ++i)
      whole = r.Get(blockChanges.emplace_back()) && blockChanges.back().block < blocks.size();
    // A record cut short, with bad counts, pages or blocks, or with bytes left over ends the loop
    // before any of it is applied, and validBytes stays at the end of the last good record.
    if (!whole || !r.AtEnd()) break;
    for (uint32_t page : erased) pages.erase(page);
    for (auto& [page, p] : changed) pages[page] = std::move(p);
    for (const StoredBlockChange& b : blockChanges) blocks[b.block] = {b.state.eraseCount, b.state.flags};
    validBytes = in.offset();
  }
  // Only now does the loaded state replace the flash's own.
  blocks_ = std::move(blocks);
  pages_ = std::move(pages);
  return true;
}

}  // namespace trevik::emu
