#pragma once
// The identity the info-step tests configure and expect back from the disk.
#include <cstring>

#include "params/device_param_record.h"

namespace trevik::test {

inline void SetTestIdentity(DeviceParamRecord& p) {
  std::memcpy(p.VID, "1F2A", 4);
  std::memcpy(p.PID, "BEEF", 4);
  std::memcpy(p.VendorName, "Factory ", 8);
  std::memcpy(p.ProductName, "Production Disk ", 16);
  std::memcpy(p.Revision, "3.21", 4);
  p.DiskType = '0';
}

}  // namespace trevik::test
