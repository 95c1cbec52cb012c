#pragma once
// The names one folder's entries get on the volume, planned before anything
// is written: exact 8.3 names first, then aliases for the others, so that an
// alias never takes a name that a later entry needs.
#include <string>
#include <vector>

#include "diskfmt/copy/short_name.h"
#include "shared/platform/host_folder.h"

namespace trevik::fatcopy {

struct PlannedEntry {
  const HostEntry* host = nullptr;
  ShortName shortName{};
  std::u16string longName;  // empty when the 8.3 name alone stands for it
};

// Plans `entries` in their order. Entries that cannot be stored (FatRefusals)
// are left out and counted in `refused`.
std::vector<PlannedEntry> PlanFolder(const std::vector<HostEntry>& entries, size_t* refused);

}  // namespace trevik::fatcopy
