#include "app/core/console_links.h"

#include "devlink/commands/device_commands.h"
#include "devlink/device_record.h"
#include "devlink/devlnk_api.h"
#include "devlink/identify/identify_device.h"
#include "engine/dispatch/dispatcher.h"
#include "params/device_param_record.h"

namespace trevik {

ConsoleLinks DefaultConsoleLinks() {
  ConsoleLinks links;
  links.bindLibrary = [] { return LoadDevLnkLibrary(); };
  links.freeLibrary = [] { FreeDevLnkLibrary(); };
  links.identify = [](DeviceRecord& record) {
    IdentifyOptions options;
    options.qd421InitialErase = OptionValue(g_param421.InitialErase);
    IdentifyDevice(&record, options);
  };
  links.sendStatus = [](uint8_t sub, uint8_t value, DeviceRecord& record) {
    return SendDeviceStatus(sub, value, &record);
  };
  links.bodies.start = [](DeviceRecord& record) { RunStartFlow(record); };
  return links;
}

}  // namespace trevik
