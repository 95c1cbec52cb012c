#pragma once
// The outside checks of a formatted disk image against the plan that made it.
#include <cstdint>
#include <optional>
#include <string>

#include "diskfmt/format/format_plan.h"

namespace trevik::test {

// Every volume of `plan` passes fsck.fat and mdir lists its label (from
// `volumeId`) and an empty root; sfdisk finds every master boot record's
// partition. With `pattern` (the byte the image was filled with first), no
// sector outside the plan's writes changed and no write left its area.
// Scratch files go to `workFolder`.
void CheckFormattedImage(const std::string& image, const DiskFormatPlan& plan,
                         const char volumeId[11], const std::string& workFolder,
                         std::optional<uint8_t> pattern);

}  // namespace trevik::test
