#pragma once
#include <cstdint>

namespace trevik {

// The controller code told by INQUIRY bytes 36-39 (three signature
// characters and a digit); 0 for a signature no family knows.
uint8_t ChipCodeFromSignature(const uint8_t signature[4]);

}  // namespace trevik
