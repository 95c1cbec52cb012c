#include "devlink/identify/controller_signature.h"

#include <cstring>

namespace trevik {

namespace {

// One signature: its codes for the digits '0' to `lastDigit` (digit '0'
// gives `firstCode`, each further digit the next code) and for any other.
struct Signature {
  char text[4];
  char firstDigit;
  char lastDigit;
  uint8_t firstCode;
  uint8_t otherCode;
};

constexpr Signature kSignatures[] = {
    {"Vtq", '1', '4', 0x81, 0x81},  // QD426
    {"QD0", '0', '6', 0x10, 0x10},  // QD421 (digit 0 runs the QD426 flow)
    {"QD1", '0', '5', 0x1A, 0x10},  // QD421 with info-page tags
    {"QD2", '0', '5', 0x20, 0x20},  // QD427
    {"QD7", '0', '5', 0x70, 0x70},  // JQM-UFD
};

}  // namespace

uint8_t ChipCodeFromSignature(const uint8_t signature[4]) {
  for (const Signature& s : kSignatures) {
    if (std::memcmp(signature, s.text, 3) != 0) continue;
    char digit = char(signature[3]);
    if (digit >= s.firstDigit && digit <= s.lastDigit) return uint8_t(s.firstCode + (digit - s.firstDigit));
    return s.otherCode;
  }
  return 0;
}

}  // namespace trevik
