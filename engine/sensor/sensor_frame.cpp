#include "engine/sensor/sensor_frame.h"

#include <cstring>

#include "devlink/commands/device_commands.h"
#include "devlink/device_record.h"
#include "engine/common/guarded_command.h"

namespace trevik {

void ConvertSensorFrame(const uint8_t* raw, uint8_t* frame) {
  const int width = g_sensorFrameSize[0], height = g_sensorFrameSize[1];
  for (int i = 0; i < width; ++i)
    for (int j = 0; j < height; ++j)
      frame[j * width + (width - 1 - i)] = static_cast<uint8_t>(~raw[i * height + j]);
}

int ReadSensorFrame(DeviceRecord& record, uint8_t* frame, uint8_t blocks) {
  uint8_t raw[kSensorBufferBytes] = {};
  const bool fits = size_t{blocks} * 512 <= kSensorBufferBytes;
  const bool sent = fits && SendUnlessStopped(record, [&] { ReadSensorData(&record, raw, blocks); });
  ConvertSensorFrame(raw, frame);
  return sent ? 1 : 0;
}

int CaptureSensorFrame(DeviceRecord& record, uint8_t* frame, const SensorSettings& s, uint8_t blocks) {
  if (!SendUnlessStopped(record, [&] { SetSensorRegisters(&record, s.a, s.b, s.c, s.d, s.e); })) return 0;
  uint8_t work[kSensorBufferBytes] = {};
  const int result = ReadSensorFrame(record, work, blocks);
  std::memcpy(frame, work, g_sensorFrameBytes);
  return result;
}

}  // namespace trevik
