#include "engine/sensor/verify_sensor.h"

#include <algorithm>

#include "devlink/device_record.h"
#include "devlink/stop_flag.h"
#include "engine/sensor/sensor_checker.h"
#include "engine/sensor/sensor_frame.h"
#include "params/device_param_record.h"

namespace trevik {

namespace {
constexpr SensorSettings kCaptureSettings{0x84, 0xF8, 0x60, 0xC0, 0x41};
constexpr SensorSettings kCalibrationSettings{0x84, 0xFE, 0x00, 0x00, 0x41};
}  // namespace

int CheckFingerprintSensor(DeviceRecord& record) {
  const SensorChecker& checker = ActiveSensorChecker();
  uint8_t frame[kSensorBufferBytes] = {};
  // A failed capture leaves a cleared or partial frame; the judge decides.
  CaptureSensorFrame(record, frame, kCaptureSettings, kSensorFrameBlocks);
  if (!checker.AcceptsFirstFrame(frame)) return 0;
  std::fill(frame, frame + sizeof frame, uint8_t{0});
  CaptureSensorFrame(record, frame, kCalibrationSettings, kSensorFrameBlocks);
  return checker.AcceptsSecondFrame(frame) ? 1 : 0;
}

void VerifySensor(DeviceRecord& record) {
  if (OptionValue(g_param427.FingerPrintEnable) != '1') return;
  record.SetPhase(PHASE_VERIFY_SENSOR);
  // The step runs after a stop too; its commands are then not sent, and
  // frames that never came from the sensor are no verdict on it.
  if (StopRequested()) return;
  if (!CheckFingerprintSensor(record) && !StopRequested()) record.AddError(DEVERR_SENSOR);
}

}  // namespace trevik
