#pragma once
// The byte total that the percentage of one CopyFiles step spans: the
// Start pre-check's totals of the areas the family's options enable.
#include <cstdint>

namespace trevik {

struct DeviceParamRecord;

// `namedSourcesOnly`: count an area only when its folder or image path is
// set (the image writers' total); the copier counts every enabled area.
uint64_t CopyProgressTotal(uint8_t chipCode, const DeviceParamRecord& params, bool namedSourcesOnly);

}  // namespace trevik
