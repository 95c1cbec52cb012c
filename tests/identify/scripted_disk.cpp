/*
 * Scripts a disk that answers each command in memory: the constructor installs Answer as the
 * recording library's responder, so every command is recorded and then answered. Answer picks the
 * reply by the first CDB byte, from public fields the tests set: INQUIRY bytes, the flash
 * configuration, READ CAPACITY, sector 0, and page and spare maps keyed by the big-endian page
 * address in CDB bytes 2-5. failWhen is consulted before any reply, so a failed command returns 1
 * and fills no buffer. Sent and PagesRead filter the recorded commands afterwards.
 */
#include "tests/identify/scripted_disk.h"

#include <cstring>

#include "devlink/commands/byte_order.h"
#include "devlink/info_block/usb_info_block.h"

namespace trevik::test {

namespace {
// Reads four bytes big-endian; for example 00 00 01 00 gives 256.
uint32_t LoadBE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
}  // namespace

// Vendor, product and revision go at offsets 8, 16 and 32, as in a standard INQUIRY reply. The
// responder captures this, so the disk must stay where it was built while the library is in use.
ScriptedDisk::ScriptedDisk() {
  std::memcpy(inquiry + 8, "Trevik  ", 8);
  std::memcpy(inquiry + 16, "USB Flash Disk  ", 16);
  std::memcpy(inquiry + 32, "1.00", 4);
  library.responder = [this](uint8_t, ScsiCommandBlock& block) { return Answer(block); };
}

void ScriptedDisk::SetSignature(const std::string& signature) {
  std::memcpy(inquiry + 36, signature.data(), 4);
}

// Byte layout: type, flags, pages per block, blocks per zone (BE16 at 3), zones, chips, stride
// (BE16 at 7) and logical blocks per zone (BE16 at 9).
void ScriptedDisk::SetFlash(uint8_t type, uint8_t flags, uint16_t stride, uint8_t zones, uint8_t chips,
                            uint16_t blocksPerZone, uint16_t logicalPerZone, uint8_t pagesPerBlock) {
  flashConfig[0] = type;
  flashConfig[1] = flags;
  flashConfig[2] = pagesPerBlock;
  StoreBE16(flashConfig + 3, blocksPerZone);
  flashConfig[5] = zones;
  flashConfig[6] = chips;
  StoreBE16(flashConfig + 7, stride);
  StoreBE16(flashConfig + 9, logicalPerZone);
}

// Writes the first partition entry little-endian at offset 446 and the 0x55AA mark at 510-511.
void ScriptedDisk::SetFirstPartition(uint8_t bootFlag, uint8_t type, uint32_t start, uint32_t sectors) {
  uint8_t* entry = sector0.data() + 446;
  entry[0] = bootFlag;
  entry[4] = type;
  for (int i = 0; i < 4; ++i) {
    entry[8 + i] = uint8_t(start >> (8 * i));
    entry[12 + i] = uint8_t(sectors >> (8 * i));
  }
  sector0[510] = 0x55;
  sector0[511] = 0xAA;
}

int ScriptedDisk::Answer(ScsiCommandBlock& block) {
  if (failWhen && failWhen(block)) return 1;
  auto* data = static_cast<uint8_t*>(block.DataBuffer);
  const uint32_t length = block.DataTransferLength;
  // Copies at most the transfer length, so a short reply leaves the rest of the buffer as it was,
  // and a long one is cut.
  auto reply = [&](const uint8_t* bytes, size_t size) {
    std::memcpy(data, bytes, std::min<size_t>(size, length));
    return 0;
  };
  const uint8_t* cdb = block.Cdb;
  switch (cdb[0]) {
    case 0x12: return reply(inquiry, sizeof inquiry);
    case 0xF2: return reply(flashConfig, sizeof flashConfig);
    case 0x25: return reply(capacityReply, sizeof capacityReply);
    case 0x28: return reply(sector0.data(), sector0.size());
    case 0xFD:
      if (cdb[1] == 0x0E) return reply(sector0.data(), sector0.size());
      return 0;  // register writes
    case 0xF8: {
      // The buffer is filled with 0xFF first, so unset pages read as erased and a 512-byte page in
      // a 2048-byte read leaves bytes 512-2047 at 0xFF.
      std::memset(data, 0xFF, length);
      auto page = pages.find(LoadBE32(cdb + 2));
      return page == pages.end() ? 0 : reply(page->second.data(), page->second.size());
    }
    case 0xF9: {
      std::memset(data, 0xFF, length);
      auto spare = spares.find(LoadBE32(cdb + 2));
      return spare == spares.end() ? 0 : reply(spare->second.data(), spare->second.size());
    }
    case 0x1A: {
      // Byte 2 of the mode-sense header carries the write-protect bit.
      uint8_t sense[8] = {0, 0, writeProtect, 0};
      return reply(sense, sizeof sense);
    }
    case 0x00:
      // -1 fails forever; a positive count fails that many times and then succeeds.
      if (notReadyAnswers < 0) return 1;
      if (notReadyAnswers > 0) {
        --notReadyAnswers;
        return 1;
      }
      return 0;
    case 0x03: {
      // Fixed-format sense: key 0x02 (NOT READY) at byte 2, additional length 10, ASC 0x04 at byte
      // 12.
      uint8_t sense[18] = {0x70, 0, 0x02, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x04};
      return reply(sense, sizeof sense);
    }
    // Any command not scripted here fails, which ends identification.
    default: return 1;
  }
}

std::vector<SentCommand> ScriptedDisk::Sent(uint8_t op) const {
  std::vector<SentCommand> matching;
  for (const SentCommand& command : library.sent)
    if (command.op() == op) matching.push_back(command);
  return matching;
}

std::vector<uint32_t> ScriptedDisk::PagesRead() const {
  std::vector<uint32_t> addresses;
  for (const SentCommand& command : Sent(0xF8)) addresses.push_back(LoadBE32(command.block.Cdb + 2));
  return addresses;
}

// The change runs before SetInfoCheckBytes, so edited bytes are covered by the check. Tests that
// break the sum flip bytes only after this returns.
std::vector<uint8_t> ValidInfoPage(const std::function<void(uint8_t* page)>& change) {
  std::vector<uint8_t> page(512, 0);
  StartInfoPage(page.data());
  if (change) change(page.data());
  SetInfoCheckBytes(page.data());
  return page;
}

}  // namespace trevik::test
