#pragma once
// Sends raw commands to an emulated port through the console's own send path.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "devlink/device_record.h"

namespace trevik::test {

class PortCommands {
 public:
  explicit PortCommands(int port);
  // Sends the CDB; data moves in (`dataIn`) or out of `buffer`. True when
  // the command completed.
  bool Send(std::initializer_list<uint8_t> cdb, bool dataIn, void* buffer, uint32_t length);
  bool Send(std::initializer_list<uint8_t> cdb) { return Send(cdb, true, nullptr, 0); }
  std::vector<uint8_t> Read(std::initializer_list<uint8_t> cdb, uint32_t length, bool* ok = nullptr);

  bool ReadSectors(uint32_t lba, uint8_t count, uint8_t* buffer);
  bool WriteSectors(uint32_t lba, uint8_t count, const uint8_t* buffer);
  bool ReadPages(uint32_t page, uint8_t count, uint8_t* buffer, uint32_t pageSize);
  bool WritePages(uint32_t page, uint8_t count, const uint8_t* buffer, uint32_t pageSize, bool infoPages = false);
  std::vector<uint8_t> Spare(uint32_t page);
  int EraseBlock(uint32_t page);  // status byte, -1 when the command failed
  bool MarkBadBlock(uint32_t page);

  DeviceRecord& record() { return *record_; }

 private:
  std::unique_ptr<DeviceRecord> record_;
};

}  // namespace trevik::test
