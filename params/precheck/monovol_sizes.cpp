#include "params/precheck/monovol_sizes.h"

namespace trevik {

std::string MonovolSizeProblem(const DeviceParamRecord& params) {
  // Without the Security Area switch the sizes are not what is at fault:
  // the plan check names the switch.
  if (OptionValue(params.LUN0Autorun) == '0' || OptionValue(params.SecOption) != '1') return {};
  if (params.SecBlk != 0 && params.HiddenBlk != 0) return {};
  return "Size of Security Area and Hidden Block should not be zero!!!";
}

}  // namespace trevik
