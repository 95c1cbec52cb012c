#pragma once
// The page a QD427 disk keeps 4 pages after each info-block copy: the hub's
// USB strings and options.
#include <cstddef>
#include <cstdint>
#include <string>

namespace trevik {

struct USBPage4Info {
  uint8_t manufacturerLength;  // characters + 1
  char manufacturer[31];
  uint8_t storageProductLength;
  char storageProduct[31];
  uint8_t hubProductLength;
  char hubProduct[31];
  uint8_t reserved96[32];
  uint8_t hubPid[2];   // little-endian
  uint8_t hubOptions;  // bit 3 external port disabled, bit 4 enabled by application
  uint8_t hubConstants[3];
  uint8_t portClock;  // 0x09 + 32 x clock choice
  uint8_t hubOff;     // 0xFF when the hub is off
  uint8_t sensor;     // bit 0: fingerprint sensor enabled
  uint8_t constant137;
  uint8_t reserved138[20];
  uint8_t constant158;
};
static_assert(sizeof(USBPage4Info) == 159);
static_assert(offsetof(USBPage4Info, storageProductLength) == 32);
static_assert(offsetof(USBPage4Info, hubProductLength) == 64);
static_assert(offsetof(USBPage4Info, hubPid) == 128);
static_assert(offsetof(USBPage4Info, hubOptions) == 130);
static_assert(offsetof(USBPage4Info, portClock) == 134);
static_assert(offsetof(USBPage4Info, sensor) == 136);
static_assert(offsetof(USBPage4Info, constant137) == 137);
static_assert(offsetof(USBPage4Info, constant158) == 158);

// Bytes 130-137 (the hub configuration) that identification keeps.
inline constexpr size_t kPage4ConfigOffset = 130;
inline constexpr size_t kPage4ConfigSize = 8;
// Bytes a page-4 write is verified over.
inline constexpr size_t kPage4VerifiedBytes = 256;
// The page distance from an info-block copy to its page-4 page.
inline constexpr uint32_t kPage4Distance = 4;

inline USBPage4Info& Page4Of(uint8_t* page) { return *reinterpret_cast<USBPage4Info*>(page); }
inline const USBPage4Info& Page4Of(const uint8_t* page) { return *reinterpret_cast<const USBPage4Info*>(page); }

// The three strings of a page-4 page. They own their characters: the texts
// are built from temporaries (the record's fixed-width fields) and must
// outlive the statement that built them.
struct Page4Texts {
  std::string manufacturer;    // empty: "USB Composite Device"
  std::string storageProduct;  // empty: "USB Mass Storage Device"
  std::string hubProduct;      // empty: "Generic USB Hub Device"
};

// Builds a new page-4 page into `page` (kPage4VerifiedBytes, cleared here):
// the three strings (at most 31 characters each), the hub PID, the hub
// configuration (kept bytes 0-5 and 7 of `page4Config`, or the defaults when
// there is none because no info block was valid), the sensor enabled and the
// constant byte 158.
void BuildUSBPage4(const Page4Texts& texts, uint16_t hubPid, const uint8_t* page4Config, uint8_t* page);

}  // namespace trevik
