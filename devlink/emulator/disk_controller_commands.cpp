// The controller's own commands (FD sub-commands): registers, the status
// indicator, block scans and range erases, restores, status bytes, the
// clear area and the vendor sector commands; and the fingerprint sensor (CF).
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

#include "devlink/emulator/cdb_fields.h"
#include "devlink/emulator/emulated_disk.h"

namespace trevik::emu {

namespace {

constexpr uint8_t kIllegalRequest = 0x05;

// RangeResult: byte 0 the number of bad blocks, bytes 1-8 their bitmap.
void PutRangeResult(uint8_t* out, uint64_t bitmap) {
  std::memset(out, 0, 16);
  out[0] = static_cast<uint8_t>(std::popcount(bitmap));
  for (int k = 0; k < 8; ++k) out[1 + k] = static_cast<uint8_t>(bitmap >> (8 * k));
}

constexpr uint8_t kFingerSettings[5] = {0x84, 0xF8, 0x60, 0xC0, 0x41};
constexpr uint32_t kFrameWidth = 192, kFrameHeight = 16;

uint8_t Hash(uint32_t x) {
  x *= 2654435761u;
  return static_cast<uint8_t>(x >> 24);
}

}  // namespace

bool EmulatedDisk::Controller(Command& c) {
  switch (c.cdb[1]) {
    case 0x00: return RegisterAccess(c);
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05: return DeviceStatus(c);
    case 0x06: return BlockScan(c);
    case 0x07: return Reload(c);
    case 0x09: return StatusByte(c);
    case 0x0A: return Restore(c);
    case 0x0C: return ClearArea(c);
    case 0x0E: c.trace.count = c.cdb[8]; return ReadLogical(c, CdbAddress(c.cdb), c.cdb[8]);
    case 0x0F: c.trace.count = c.cdb[8]; return WriteLogical(c, CdbAddress(c.cdb), c.cdb[8], false);
    default: return Fail(kIllegalRequest, 0x24);
  }
}

// FD 00 k aH aL v: one byte read (data in) or the value v written (no data).
bool EmulatedDisk::RegisterAccess(Command& c) {
  uint8_t bank = c.cdb[2];
  uint16_t address = static_cast<uint16_t>(c.cdb[3] << 8 | c.cdb[4]);
  c.trace.address = address;
  c.trace.count = bank;
  if (c.length == 0) {
    RegisterSlot(bank, address) = c.cdb[5];
    c.trace.reply = c.cdb[5];
    return true;
  }
  if (!Expect(c, 1, true)) return false;
  c.data[0] = Register(bank, address);
  c.trace.reply = c.data[0];
  return true;
}

bool EmulatedDisk::DeviceStatus(Command& c) {
  if (!traits_.knowsDeviceStatus) return Fail(kIllegalRequest, 0x20);
  if (!Expect(c, 0, true)) return false;
  statusLog_.emplace_back(c.cdb[1], c.cdb[8]);
  c.trace.address = c.cdb[1];
  c.trace.reply = c.cdb[8];
  return true;
}

// FD 06 m c p0 p1 p2 n: the controller's bad-block scans and range commands.
bool EmulatedDisk::BlockScan(Command& c) {
  const Geometry& g = flash_.geometry();
  uint8_t mode = c.cdb[2];
  uint32_t count = c.cdb[7];
  c.trace.address = CdbChipPage(c.cdb);
  c.trace.count = count;
  bool wholeDisk = (mode == 0x00 && c.length == 0) || mode == 0x01;
  if (wholeDisk) {
    // StartBadBlockScan / ...Mode1: mark every latent bad block.
    if (!Expect(c, 0, true)) return false;
    uint32_t found = 0;
    for (uint32_t b = 0; b < g.totalBlocks; ++b)
      if (LatentBad(b)) MarkBlock(b), ++found;
    c.trace.reply = found;
    return true;
  }
  if (mode != 0x00 && mode != 0x04 && mode != 0x05) return Fail(kIllegalRequest, 0x24);
  uint32_t reply = mode == 0x00 ? 1 : 16;
  if (!Expect(c, reply, true)) return false;
  uint32_t first = 0, blocks = 0;
  if (count > 64 || !RangeBlocks(c.cdb, count, first, blocks)) return Fail(kIllegalRequest, 0x21);

  uint64_t bitmap = 0;
  uint32_t found = 0;
  for (uint32_t j = 0; j < blocks; ++j) {
    uint32_t b = first + j;
    bool bad = false;
    if (mode == 0x00) {  // ScanBlockRange: turn latent bad blocks into marked ones
      if (LatentBad(b)) MarkBlock(b), bad = true;
    } else if (mode == 0x04) {  // EraseBlockRange
      bad = !EraseWholeBlock(b, true);
    } else {  // CheckBlockRange
      bad = flash_.IsFactoryBad(b) || flash_.IsMarked(b);
    }
    if (bad) bitmap |= uint64_t{1} << j, ++found;
  }
  if (mode == 0x00) {
    c.data[0] = static_cast<uint8_t>(std::min<uint32_t>(found, 255));
  } else {
    PutRangeResult(c.data, bitmap);
  }
  c.trace.reply = found;
  return true;
}

bool EmulatedDisk::Reload(Command& c) {
  if (!Expect(c, 0, true)) return false;
  LoadIdentity();
  writeProtectSettle_ = spec_.writeProtectSettle;  // the disk re-enumerates with its new identity
  // The new identity is what a later run must find: the state is written
  // whole once the command is done, or the command fails.
  wholeFlashStateDue_ = true;
  return true;
}

bool EmulatedDisk::StatusByte(Command& c) {
  if (!Expect(c, 1, true)) return false;
  auto it = spec_.statusBytes.find(c.cdb[2]);
  c.data[0] = it == spec_.statusBytes.end() ? 0 : it->second;
  c.trace.address = c.cdb[2];
  c.trace.reply = c.data[0];
  return true;
}

// FD 0A 00 c w0 w1 x y z: the next x blocks of zone z of chip c.
// FD 0A 04 c p0 p1 p2 n b d: n rows of `planes` blocks at chip page p.
bool EmulatedDisk::Restore(Command& c) {
  if (!Expect(c, 1, true)) return false;
  const Geometry& g = flash_.geometry();
  const FlashConfigFields& f = g.config;
  uint32_t first = 0, blocks = 0;
  if (c.cdb[2] == 0x00) {
    // The 16-bit position is the page offset of the first block within the
    // zone, kept modulo 65536 by the host.
    uint32_t chip = c.cdb[3], zone = c.cdb[8], x = c.cdb[6];
    uint32_t position = c.cdb[4] | uint32_t{c.cdb[5]} << 8;
    if (chip >= f.chipCount || zone >= f.zonesPerChip || !f.blocksPerZone) return Fail(kIllegalRequest, 0x21);
    uint32_t offset = position / f.pagesPerBlock % f.blocksPerZone;
    first = chip * g.blocksPerChip + zone * f.blocksPerZone + offset;
    blocks = std::min(x, f.blocksPerZone - offset);
    c.trace.address = position;
    c.trace.count = x;
  } else if (c.cdb[2] == 0x04) {
    uint32_t rows = c.cdb[7];
    if (!RangeBlocks(c.cdb, rows * g.RangePlanes(), first, blocks)) return Fail(kIllegalRequest, 0x21);
    c.trace.address = CdbChipPage(c.cdb);
    c.trace.count = rows;
  } else {
    return Fail(kIllegalRequest, 0x24);
  }
  uint32_t bad = 0;
  for (uint32_t j = 0; j < blocks && first + j < g.totalBlocks; ++j)
    if (!EraseWholeBlock(first + j, true)) ++bad;
  c.data[0] = static_cast<uint8_t>(std::min<uint32_t>(bad, 255));
  c.trace.reply = bad;
  return true;
}

bool EmulatedDisk::ClearArea(Command& c) {
  if (!Expect(c, 8, true)) return false;
  const auto area = spec_.clearArea.value_or(std::make_pair(identity_.hiddenFirst, identity_.hiddenSize));
  uint32_t values[2] = {area.first, area.second};
  for (int v = 0; v < 2; ++v)
    for (int i = 0; i < 4; ++i) c.data[4 * v + i] = static_cast<uint8_t>(values[v] >> (8 * i));
  return true;
}

// CF 20 00 00 a b c d e: sensor settings (no data).
// CF 21 00 00 00 n: n x 512 raw bytes, column by column, each byte inverted.
bool EmulatedDisk::Sensor(Command& c) {
  if (!hasSensor_) return Fail(kIllegalRequest, 0x20);
  if (c.cdb[1] == 0x20) {
    if (!Expect(c, 0, false)) return false;
    std::memcpy(sensorSettings_, c.cdb + 4, sizeof sensorSettings_);
    return true;
  }
  if (c.cdb[1] != 0x21) return Fail(kIllegalRequest, 0x24);
  uint32_t bytes = uint32_t{c.cdb[5]} * 512;
  if (!Expect(c, bytes, true)) return false;
  bool fingerFrame = !std::memcmp(sensorSettings_, kFingerSettings, sizeof kFingerSettings);
  auto pixel = [&](uint32_t row, uint32_t column) -> uint8_t {
    if (faults_.SensorSaturated()) return 0xFF;
    if (faults_.SensorDead()) return 0x80;
    uint8_t h = Hash(row * kFrameWidth + column + 1);
    if (fingerFrame) return static_cast<uint8_t>(30 + h * 195 / 255);  // textured
    return static_cast<uint8_t>(0x80 + (h % 9) - 4);                  // calibration grey
  };
  for (uint32_t k = 0; k < bytes; ++k) {
    uint32_t n = k % (kFrameWidth * kFrameHeight);
    uint32_t column = n / kFrameHeight, row = n % kFrameHeight;
    c.data[k] = static_cast<uint8_t>(~pixel(row, kFrameWidth - 1 - column));
  }
  return true;
}

}  // namespace trevik::emu
