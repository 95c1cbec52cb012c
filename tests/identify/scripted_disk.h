#pragma once
// A disk scripted byte by byte for identification tests: it answers the
// commands identification sends from fixed replies and a page map, and
// records every command through the recording stand-in library.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/commands/recording_library.h"

namespace trevik::test {

class ScriptedDisk {
 public:
  ScriptedDisk();

  // INQUIRY: signature (bytes 36-39), device type and texts.
  void SetSignature(const std::string& signature);
  void SetDeviceType(uint8_t type) { inquiry[0] = type; }

  // FlashConfig reply fields.
  void SetFlash(uint8_t type, uint8_t flags, uint16_t stride, uint8_t zones = 1, uint8_t chips = 1,
                uint16_t blocksPerZone = 1024, uint16_t logicalPerZone = 1000, uint8_t pagesPerBlock = 64);

  // A page's data (the rest of the page reads 0xFF) and spare bytes.
  void SetPage(uint32_t page, const std::vector<uint8_t>& data) { pages[page] = data; }
  void SetSpare(uint32_t page, const std::array<uint8_t, 16>& spare) { spares[page] = spare; }
  // The first partition entry of sector 0.
  void SetFirstPartition(uint8_t bootFlag, uint8_t type, uint32_t start, uint32_t sectors);

  uint8_t inquiry[80] = {};
  uint8_t flashConfig[12] = {};
  uint8_t capacityReply[8] = {0, 0x03, 0xE7, 0xFF, 0, 0, 0x02, 0x00};  // 256,000 sectors of 512 bytes
  std::vector<uint8_t> sector0 = std::vector<uint8_t>(512, 0);
  std::map<uint32_t, std::vector<uint8_t>> pages;
  std::map<uint32_t, std::array<uint8_t, 16>> spares;
  int notReadyAnswers = 0;  // -1: never ready
  uint8_t writeProtect = 0;
  // Makes a command fail (the library result 1) when it returns true.
  std::function<bool(const ScsiCommandBlock&)> failWhen;

  RecordingLibrary library;

  // The commands sent with the given first CDB byte.
  std::vector<SentCommand> Sent(uint8_t op) const;
  // Page addresses of the ReadPages commands, in order.
  std::vector<uint32_t> PagesRead() const;

 private:
  int Answer(ScsiCommandBlock& block);
};

// A page buffer holding a valid info block: template, marks, the given
// changes, check bytes.
std::vector<uint8_t> ValidInfoPage(const std::function<void(uint8_t* page)>& change = {});

}  // namespace trevik::test
