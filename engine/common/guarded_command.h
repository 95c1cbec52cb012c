#pragma once
#include "devlink/device_record.h"
#include "devlink/stop_flag.h"

namespace trevik {

// The steps' rule for a device command: it is sent only while the stop flag
// is clear (the step's loops run on without it), and after it the step goes
// on only while no command has failed. False means: end the step now.
template <typename Command>
bool SendUnlessStopped(DeviceRecord& record, Command&& command) {
  if (!StopRequested()) command();
  return (record.Errors() & DEVERR_COMMAND) == 0;
}

// The rule for a read whose data a step judges: a read the stop flag
// skipped is not judged, so a stopped disk ends without a verdict on data
// it never read (its buffer holds what an earlier read left). `read` tells
// whether the read was sent; the result is SendUnlessStopped's.
template <typename Command>
bool ReadUnlessStopped(DeviceRecord& record, bool& read, Command&& command) {
  read = false;
  return SendUnlessStopped(record, [&] {
    read = true;
    command();
  });
}

// For the commands sent whatever the stop flag holds.
template <typename Command>
bool SendAlways(DeviceRecord& record, Command&& command) {
  command();
  return (record.Errors() & DEVERR_COMMAND) == 0;
}

}  // namespace trevik
