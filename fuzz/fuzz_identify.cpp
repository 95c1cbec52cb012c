// Identification from a disk's replies: INQUIRY, FlashConfig, the capacity,
// the info-block copy search and parse, page 4, then the end-of-flow
// "CheckUSBInfo" read-back, all answered from the fuzzer's bytes.
#include <cstddef>
#include <cstdint>

#include "devlink/device_record.h"
#include "devlink/identify/identify_device.h"
#include "engine/info/info_steps.h"
#include "fuzz/reply_stream.h"
#include "shared/platform/clock.h"
#include "shared/platform/message_sink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    trevik::UseVirtualClock(true);
    trevik::SetMessageSink([](std::string_view) {});
    return true;
  }();
  (void)ready;
  trevik::fuzz::ReplyStream replies(data, size);
  trevik::DeviceRecord record;
  record.Clear(0);
  trevik::IdentifyDevice(&record);
  if (!(record.Errors() & trevik::DEVERR_COMMAND)) trevik::CheckUSBInfo(record);
  return 0;
}
