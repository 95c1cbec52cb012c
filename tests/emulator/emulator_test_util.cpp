/*
 * Builds SCSI command blocks for the emulator's standard and vendor commands and passes each one,
 * with its transfer buffer and direction, to SendScsiCommand along with the DeviceRecord that each
 * PortCommands owns. Send is the one path to the device. Read wraps Send and returns a buffer it
 * allocates. The sector, page, spare, erase and mark helpers put a 32-bit address big-endian into
 * CDB bytes 2-5.
 */
#include "tests/emulator/emulator_test_util.h"

#include <algorithm>

#include "devlink/devlnk_api.h"

namespace trevik::test {

// Each instance gets a DeviceRecord of its own; only the port index is set.
PortCommands::PortCommands(int port) : record_(std::make_unique<DeviceRecord>()) {
  record_->portIndex = static_cast<uint8_t>(port);
}

bool PortCommands::Send(std::initializer_list<uint8_t> cdb, bool dataIn, void* buffer, uint32_t length) {
  ScsiRequest request;
  std::copy(cdb.begin(), cdb.end(), request.cdb);
  request.cdbLength = static_cast<uint8_t>(cdb.size());
  request.dataIn = dataIn ? 1 : 0;
  request.buffer = buffer;
  request.length = length;
  return SendScsiCommand(request, record_.get());
}

std::vector<uint8_t> PortCommands::Read(std::initializer_list<uint8_t> cdb, uint32_t length, bool* ok) {
  std::vector<uint8_t> data(length);
  bool done = Send(cdb, true, data.data(), length);
  if (ok) *ok = done;
  return data;
}

namespace {
// Takes the byte at bit offset `shift`; for example, B(0x10203, 8) is 0x02.
uint8_t B(uint32_t v, int shift) { return static_cast<uint8_t>(v >> shift); }
}  // namespace

bool PortCommands::ReadSectors(uint32_t lba, uint8_t count, uint8_t* buffer) {
  // ReadSectors(0x10203, 3) sends 28 00 00 01 02 03 00 00 03 00 and moves 3 * 512 bytes.
  return Send({0x28, 0, B(lba, 24), B(lba, 16), B(lba, 8), B(lba, 0), 0, 0, count, 0}, true, buffer, count * 512u);
}

bool PortCommands::WriteSectors(uint32_t lba, uint8_t count, const uint8_t* buffer) {
  return Send({0x2A, 0, B(lba, 24), B(lba, 16), B(lba, 8), B(lba, 0), 0, 0, count, 0}, false,
              const_cast<uint8_t*>(buffer), count * 512u);
}

bool PortCommands::ReadPages(uint32_t page, uint8_t count, uint8_t* buffer, uint32_t pageSize) {
  return Send({0xF8, 0, B(page, 24), B(page, 16), B(page, 8), B(page, 0), 0, 0, count, 0}, true, buffer,
              count * pageSize);
}

bool PortCommands::WritePages(uint32_t page, uint8_t count, const uint8_t* buffer, uint32_t pageSize,
                              bool infoPages) {
  // For info pages, CDB byte 1 becomes 0x6C and byte 9 becomes 0xC6; these values then show up in
  // the page's spare bytes 0-3 as its tag.
  uint8_t sub = infoPages ? 0x6C : 0, last = infoPages ? 0xC6 : 0;
  return Send({0xFA, sub, B(page, 24), B(page, 16), B(page, 8), B(page, 0), 0, 0, count, last}, false,
              const_cast<uint8_t*>(buffer), count * pageSize);
}

std::vector<uint8_t> PortCommands::Spare(uint32_t page) {
  // The spare area is always read as 16 bytes.
  return Read({0xF9, 0, B(page, 24), B(page, 16), B(page, 8), B(page, 0), 0, 0, 0, 0}, 16);
}

int PortCommands::EraseBlock(uint32_t page) {
  bool ok = false;
  auto status = Read({0xFE, 0, B(page, 24), B(page, 16), B(page, 8), B(page, 0), 0, 0, 0, 0}, 1, &ok);
  // Returning -1 keeps a failed command apart from a completed erase, which can still return a
  // nonzero status, as a bad block does.
  return ok ? status[0] : -1;
}

bool PortCommands::MarkBadBlock(uint32_t page) {
  // The count byte is 1 and no data is transferred.
  return Send({0xFB, 0, B(page, 24), B(page, 16), B(page, 8), B(page, 0), 0, 0, 1, 0}, false, nullptr, 0);
}

}  // namespace trevik::test
