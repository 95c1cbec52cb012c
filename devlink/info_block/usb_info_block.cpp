/*
 * Builds, seals and checks the 128-byte head of an info page. Writers call StartInfoPage, fill
 * their fields, then call SetInfoCheckBytes last, since any later change breaks the check bytes
 * and sum. Readers run CheckInfoBlock over the same bytes. The serial helpers move 14 characters
 * between the UTF-16LE descriptor and plain chars.
 */
#include "devlink/info_block/usb_info_block.h"

#include <cstring>

namespace trevik {

namespace {
constexpr char kMark[4] = {'m', 'a', 'r', 'k'};
}  // namespace

const uint8_t g_usbInfoTemplate[kInfoCheckedBytes] = {
    // descriptor header and the serial "00000000000000" in UTF-16LE
    0x1E, 0x03, '0', 0, '0', 0, '0', 0, '0', 0, '0', 0, '0', 0, '0', 0,
    '0', 0, '0', 0, '0', 0, '0', 0, '0', 0, '0', 0, '0', 0,
    0xE8, 0x03,  // 1000 usable blocks per zone
    0x71, 0x3A, 0x3E, 0x0B, 0x30, 0x05,  // constant 3A71, VID 0B3E, PID 0530
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // bounds, password, cycle
    0x40, 0xA9, 0x07, 0x20,  // controller options 47-50
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // 51-63
    // standard INQUIRY data
    0x00, 0x80, 0x02, 0x02, 0x1F, 0x00, 0x00, 0x00,
    'Q', 'd', '4', '2', '6', ' ', ' ', ' ',
    'U', 'S', 'B', '2', 'F', 'l', 'a', 's', 'h', 'S', 't', 'o', 'r', 'a', 'g', 'e',
    '0', '.', '0', '0',
    // bytes 100-127 are 0
};

void StartInfoPage(uint8_t* page) {
  std::memcpy(page, g_usbInfoTemplate, kInfoCheckedBytes);
  USBInfoBlock& block = InfoBlockOf(page);
  std::memcpy(block.mark1, kMark, 4);
  std::memcpy(block.mark2, kMark, 4);
}

void SetInfoCheckBytes(uint8_t* page) {
  uint8_t sum = 0;
  // Byte 63 becomes the negated sum of bytes 0-62, so the half sums to 0 modulo 256: a sum of 0x37
  // gives 0xC9.
  for (int i = 0; i < 63; ++i) sum = uint8_t(sum + page[i]);
  page[63] = uint8_t(-sum);
  sum = 0;
  // Both check bytes are set before the total because the total covers them. With each half
  // summing to 0 modulo 256, the total is always a multiple of 256.
  for (int i = 64; i < 127; ++i) sum = uint8_t(sum + page[i]);
  page[127] = uint8_t(-sum);
  uint16_t total = 0;
  for (size_t i = 0; i < kInfoCheckedBytes; ++i) total = uint16_t(total + page[i]);
  StoreBE16(InfoBlockOf(page).sumBE, total);
}

InfoBlockCheck CheckInfoBlock(const uint8_t* page) {
  uint8_t low = 0, high = 0;
  uint16_t total = 0;
  for (size_t i = 0; i < kInfoCheckedBytes; ++i) {
    (i < 64 ? low : high) += page[i];
    total = uint16_t(total + page[i]);
  }
  const USBInfoBlock& block = InfoBlockOf(page);
  InfoBlockCheck check;
  check.halvesSumToZero = low == 0 && high == 0;
  check.marksPresent = std::memcmp(block.mark1, kMark, 4) == 0 && std::memcmp(block.mark2, kMark, 4) == 0;
  check.sumMatches = LoadBE16(block.sumBE) == total;
  return check;
}

void ReadSerialCharacters(const uint8_t* page, char serial[kSerialLength]) {
  const USBInfoBlock& block = InfoBlockOf(page);
  // Only the low byte of each UTF-16LE character is kept.
  for (int i = 0; i < kSerialLength; ++i) serial[i] = char(block.serial[2 * i]);
}

void WriteSerialCharacters(uint8_t* page, const char serial[kSerialLength]) {
  USBInfoBlock& block = InfoBlockOf(page);
  for (int i = 0; i < kSerialLength; ++i) {
    block.serial[2 * i] = uint8_t(serial[i]);
    block.serial[2 * i + 1] = 0;
  }
}

}  // namespace trevik
