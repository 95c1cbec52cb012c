/*
 * Builds a fresh hub-strings page. It clears the verified span, then writes each string as a
 * length byte (characters plus one) followed by its characters. It stores the hub PID
 * little-endian, copies the eight configuration bytes from the caller or from the defaults, and
 * then sets the sensor and constant bytes.
 */
#include "devlink/info_block/usb_page4_info.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "devlink/commands/byte_order.h"

namespace trevik {

namespace {

constexpr size_t kStringCapacity = 31;
// Bytes 130-137 of a disk without a valid info block.
constexpr uint8_t kDefaultConfig[kPage4ConfigSize] = {0x2C, 0x91, 0xCC, 0xC2, 0x09, 0x00, 0x01, '1'};

void PutString(std::string_view text, std::string_view fallback, uint8_t* length, char* characters) {
  if (text.empty()) text = fallback;
  // A 40-character text keeps its first 31 characters and stores a length of 32. The characters
  // are not terminated; after a shorter text, the cleared page supplies the zeros.
  size_t count = std::min(text.size(), kStringCapacity);
  *length = uint8_t(count + 1);
  std::memcpy(characters, text.data(), count);
}

}  // namespace

void BuildUSBPage4(const Page4Texts& texts, uint16_t hubPid, const uint8_t* page4Config, uint8_t* page) {
  std::memset(page, 0, kPage4VerifiedBytes);
  USBPage4Info& info = Page4Of(page);
  PutString(texts.manufacturer, "USB Composite Device", &info.manufacturerLength, info.manufacturer);
  PutString(texts.storageProduct, "USB Mass Storage Device", &info.storageProductLength, info.storageProduct);
  PutString(texts.hubProduct, "Generic USB Hub Device", &info.hubProductLength, info.hubProduct);
  StoreLE16(info.hubPid, hubPid);
  std::memcpy(page + kPage4ConfigOffset, page4Config ? page4Config : kDefaultConfig, kPage4ConfigSize);
  // This runs after the configuration copy because byte 136 lies inside the copied bytes 130-137,
  // and the copy would overwrite it.
  info.sensor = 1;
  info.constant158 = 0x0B;
}

}  // namespace trevik
