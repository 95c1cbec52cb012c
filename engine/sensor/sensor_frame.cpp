#include "engine/sensor/sensor_frame.h"

#include <cstring>

#include "devlink/commands/device_commands.h"
#include "devlink/device_record.h"
#include "devlink/stop_flag.h"

namespace trevik {

void ConvertSensorFrame(const uint8_t* raw, uint8_t* frame) {
  const int width = g_sensorFrameSize[0], height = g_sensorFrameSize[1];
  for (int i = 0; i < width; ++i)
    for (int j = 0; j < height; ++j)
      frame[j * width + (width - 1 - i)] = static_cast<uint8_t>(~raw[i * height + j]);
}

// The sensor step runs whatever the error word holds (an earlier step's
// failed command included), so these two judge each command by its own
// result, never by DEVERR_COMMAND left from before.
int ReadSensorFrame(DeviceRecord& record, uint8_t* frame, uint8_t blocks) {
  uint8_t raw[kSensorBufferBytes] = {};
  const bool fits = size_t{blocks} * 512 <= kSensorBufferBytes;
  const bool sent = fits && !StopRequested() && ReadSensorData(&record, raw, blocks) == 1;
  ConvertSensorFrame(raw, frame);
  return sent ? 1 : 0;
}

int CaptureSensorFrame(DeviceRecord& record, uint8_t* frame, const SensorSettings& s, uint8_t blocks) {
  if (StopRequested() || SetSensorRegisters(&record, s.a, s.b, s.c, s.d, s.e) != 1) return 0;
  uint8_t work[kSensorBufferBytes] = {};
  const int result = ReadSensorFrame(record, work, blocks);
  std::memcpy(frame, work, g_sensorFrameBytes);
  return result;
}

}  // namespace trevik
