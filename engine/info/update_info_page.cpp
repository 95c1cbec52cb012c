// The final block of every family: the fields from the plan and the scans,
// then the serial number and the check bytes; and the block the plan will
// give, for the Start pre-check.
#include <cstring>
#include <vector>

#include "devlink/info_block/usb_info_block.h"
#include "diskfmt/format/info_plan_427.h"
#include "engine/info/info_page_builder.h"
#include "engine/info/info_page_fields.h"

namespace trevik {

namespace {

constexpr size_t kPlanPageBytes = 4096;

using BuildFields = bool (*)(const DeviceRecord&, const DeviceParamRecord&, const InfoBuildInputs&, uint8_t*);

bool Finish(bool built, DeviceRecord& record, const DeviceParamRecord& params, const InfoBuildInputs& inputs,
            uint8_t* page) {
  if (!built) return false;
  PutSerialNumber(record, params, inputs.randomSeed, page);
  SetInfoCheckBytes(page);
  return true;
}

}  // namespace

bool BuildUpdateInfoPage(DeviceRecord& record, const DeviceParamRecord& params, const InfoBuildInputs& inputs,
                         uint8_t* page) {
  return Finish(BuildUpdateInfoFields(record, params, inputs, page), record, params, inputs, page);
}

bool BuildUpdateInfoPage427(DeviceRecord& record, const DeviceParamRecord& params, const InfoBuildInputs& inputs,
                            uint8_t* page) {
  return Finish(BuildUpdateInfoFields427(record, params, inputs, page), record, params, inputs, page);
}

bool BuildUpdateInfoPageJQMUFD(DeviceRecord& record, const DeviceParamRecord& params,
                               const InfoBuildInputs& inputs, uint8_t* page) {
  return Finish(BuildUpdateInfoFieldsJQMUFD(record, params, inputs, page), record, params, inputs, page);
}

std::optional<PlannedInfoBlock> PlanInfoBlock(const DeviceRecord& record, const DeviceParamRecord& params,
                                              std::optional<uint32_t> usableTotal) {
  // The builder of the record's flow, on a page filled as its step fills it.
  BuildFields build = nullptr;
  uint8_t fill = 0;
  switch (FlowFamilyOf(record.chipCode)) {
    case FAMILY_426:
    case FAMILY_421: build = BuildUpdateInfoFields; break;
    case FAMILY_427: build = BuildUpdateInfoFields427, fill = 0xFF; break;
    case FAMILY_JQMUFD: build = BuildUpdateInfoFieldsJQMUFD; break;
    default: return std::nullopt;
  }
  std::vector<uint8_t> page(kPlanPageBytes, fill);
  InfoBuildInputs inputs;
  inputs.usableTotal = usableTotal;
  if (!build(record, params, inputs, page.data())) return std::nullopt;
  const USBInfoBlock& block = InfoBlockOf(page.data());
  PlannedInfoBlock planned;
  planned.values = InfoPlanValuesOf(page.data());
  std::memcpy(planned.password, block.password, sizeof planned.password);
  std::memcpy(planned.hint, block.hint, sizeof planned.hint);
  return planned;
}

}  // namespace trevik
