#pragma once
// The sources of one batch, each measured once however many disks name it:
// the pre-checks of the batch's disks run on their ports' threads at the
// same time and share the figures, and none of them writes the family
// records the others read meanwhile.
#include <cstdint>
#include <optional>
#include <string>

#include "params/device_param_record.h"
#include "shared/platform/once_per_key.h"

namespace trevik {

// What measuring one source gave: the error bit that ends the pre-check
// (0 when it passed), the entries at fault, and its size when measured.
struct SourceMeasure {
  uint32_t error = 0;
  bool measured = false;
  uint64_t bytes = 0;
  std::string problem;
};

// Keyed by the kind of source and its path.
using SourceMeasures = OncePerKey<SourceMeasure>;

// The run-time source sizes one disk's pre-check measured, which the copy
// steps read from the family's record.
struct MeasuredSizes {
  std::optional<uint64_t> pub1, sec, pub2, isoFolder, isoFile;
};

// Stores the sizes that were measured into the family's record.
void StoreMeasuredSizes(const MeasuredSizes& sizes, DeviceParamRecord& params);

}  // namespace trevik
