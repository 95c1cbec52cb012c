#pragma once
// The parameter rows that decide a disk's partition plan, as the operator
// finds them in the parameter file, for the messages of a refused Start.
#include <cstdint>
#include <string>

#include "devlink/device_record.h"
#include "params/device_param_record.h"

namespace trevik {

// "Pub1Option = 1, Pub1Blk = 10 MB, SecOption = 1, SecBlk = 20 MB,
// Pub2Option = 0", with HiddenBlk where the disk keeps a hidden area and
// LUN0Autorun and AutorunOption where they are on (a QD421 Autorun Area
// with its CDFSOnly).
std::string PlanRows(const DeviceParamRecord& params, ChipFamily family, uint8_t chipCode);

// "<why> (<PlanRows>)", with the rows of the family of `chipCode`.
std::string WithPlanRows(const std::string& why, const DeviceParamRecord& params, uint8_t chipCode);

// What did not fit, as the Start pre-check and the steps after it name it:
// "<path> (<key>): N bytes" and "<source>, more than the N bytes <area> holds".
std::string SourceText(const std::string& path, const char* key, uint64_t bytes);
std::string TooLargeText(const std::string& source, const std::string& area, uint64_t room);

// "Pub1Blk = 10 MB"; 65535 reads "Pub1Blk = 65535 (the rest of the disk)".
std::string SizeRow(const char* key, uint16_t megabytes);

}  // namespace trevik
