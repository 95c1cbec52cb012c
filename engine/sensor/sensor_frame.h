#pragma once
// Frames of the fingerprint sensor behind a QD427 disk's hub: 16 rows of 192
// pixels, one byte a pixel. The disk sends a frame column by column, each
// byte inverted.
#include <cstddef>
#include <cstdint>

namespace trevik {

struct DeviceRecord;

// Frame width and height.
inline constexpr int g_sensorFrameSize[2] = {192, 16};
inline constexpr size_t g_sensorFrameBytes = size_t(g_sensorFrameSize[0]) * g_sensorFrameSize[1];
// Work buffers of the sensor commands.
inline constexpr size_t kSensorBufferBytes = 3200;
// Raw data blocks of 512 bytes in one frame.
inline constexpr uint8_t kSensorFrameBlocks = 6;

// The five register bytes of one capture.
struct SensorSettings {
  uint8_t a, b, c, d, e;
};

// Raw data to a frame: for column i and row j, pixel (j, 191 - i) is the
// inverse of raw byte i x 16 + j.
void ConvertSensorFrame(const uint8_t* raw, uint8_t* frame);

// Reads `blocks` x 512 raw bytes into a cleared work buffer and converts
// them into `frame` (kSensorBufferBytes). 1 on success, 0 when the command
// failed or `blocks` exceeds the work buffer (nothing is sent then); the
// frame is converted from whatever arrived.
int ReadSensorFrame(DeviceRecord& record, uint8_t* frame, uint8_t blocks);

// Sets the sensor registers, reads a frame and copies g_sensorFrameBytes
// of it into `frame`. 1 on success, 0 when the read failed.
int CaptureSensorFrame(DeviceRecord& record, uint8_t* frame, const SensorSettings& settings, uint8_t blocks);

}  // namespace trevik
