#include "app/core/console_links.h"

#include "devlink/commands/device_commands.h"
#include "devlink/device_record.h"
#include "devlink/devlnk_api.h"
#include "devlink/eject/bulk_eject.h"
#include "devlink/identify/identify_device.h"
#include "engine/bodies/test_bodies.h"
#include "engine/bodies/worker_launch.h"
#include "engine/dispatch/dispatcher.h"
#include "engine/info/info_page_builder.h"
#include "engine/plan/disk_plan.h"
#include "diskfmt/steps/source_room.h"
#include "engine/scan/scan_steps.h"
#include "params/device_param_record.h"
#include "params/precheck/start_precheck.h"
#include "shared/platform/message_sink.h"

namespace trevik {

namespace {

// Each source against the volume the Format step will make for it, once
// the plan and the source sizes passed; a QD427 disk's volumes follow the
// plan values its info block will hold.
std::string CheckSourceRoomOfPlan(DeviceRecord& record, const DeviceParamRecord& params, SourceTallies& tallies) {
  std::optional<InfoPlanValues> info;
  if (RecordFamilyOf(record.chipCode) == FAMILY_427) {
    const std::optional<PlannedInfoBlock> planned = PlanDisk(record, params).info;
    if (!planned) return {};  // the plan audit has refused this plan
    info = planned->values;
  }
  return CheckSourceRoom(record, params, info, &tallies);
}

}  // namespace

int BindDevLnkLibrary(const char* path) {
  const int bound = LoadDevLnkLibrary(path);
  if (!bound) ShowMessage(DevLnkLoadFailure());
  return bound;
}

ConsoleLinks DefaultConsoleLinks() {
  ConsoleLinks links;
  links.bindLibrary = [] { return BindDevLnkLibrary(); };
  links.freeLibrary = [] { FreeDevLnkLibrary(); };
  links.identifyCancel = std::make_shared<std::atomic<bool>>(false);
  links.identify = [cancel = links.identifyCancel](DeviceRecord& record) {
    IdentifyOptions options;
    options.qd421InitialErase = OptionValue(g_param421.InitialErase);
    options.cancel = cancel.get();
    IdentifyDevice(&record, options);
  };
  links.preCheck = [](DeviceRecord& record, BatchMeasures& measures, MeasuredSizes& sizes) {
    const DeviceParamRecord* family = ParamRecordForChip(record.chipCode);
    if (!family) return std::string();
    // The family's record as this disk's check sees it, with the sizes it
    // measured; the record itself takes them on the window's thread.
    DeviceParamRecord params = *family;
    std::string problem;
    if (PreCheckDevice(record, params, measures.sources, sizes, &problem, DiskPlanProblem)) {
      StoreMeasuredSizes(sizes, params);
      problem = CheckSourceRoomOfPlan(record, params, measures.tallies);
    }
    return problem;
  };
  links.sendStatus = [](uint8_t sub, uint8_t value, DeviceRecord& record) {
    return SendDeviceStatus(sub, value, &record);
  };
  links.eject = [](const std::string& hardwareId) {
    EjectTally tally;
    EjectBulkDevices(hardwareId, SystemDeviceManager(), &tally);
    return tally;
  };
  links.bodies.start = RunStartFlow;
  links.bodies.ledTest = RunLedTest;
  links.bodies.quickTest = RunQuickTest;
  links.bodies.scanBlock = RunScanBlock;
  links.bodies.restore = [](DeviceRecord& record) { RestoreBodyFor(record)(record); };
  links.bodies.erase = [](DeviceRecord& record) { EraseBodyFor(record)(record); };
  return links;
}

}  // namespace trevik
