#pragma once
// Judges the two frames of the sensor test. The program has a built-in
// judge; a plug-in library may take its place (sensor_plugin.h).
#include <memory>

#include "engine/sensor/sensor_frame.h"

namespace trevik {

class SensorChecker {
 public:
  virtual ~SensorChecker() = default;
  // The frame taken with the capture settings 84 F8 60 C0 41.
  virtual bool AcceptsFirstFrame(const uint8_t* frame) const = 0;
  // The frame taken with the calibration settings 84 FE 00 00 41.
  virtual bool AcceptsSecondFrame(const uint8_t* frame) const = 0;
};

// The built-in judge. A working sensor's first frame shows texture:
//  - at most a quarter of its pixels sit at 0x00 or 0xFF (not saturated),
//  - its darkest and brightest pixels are at least 32 levels apart,
//  - every row and every column spans at least 4 levels (no stuck line).
// A dead sensor's frame is uniform and a saturated one white: both fail.
// Its second frame is an even grey: at most a quarter of the pixels at 0x00
// or 0xFF and a mean level from 0x20 to 0xE0.
class BuiltInSensorChecker : public SensorChecker {
 public:
  static constexpr unsigned kMinContrast = 32;
  static constexpr unsigned kMinLineSpan = 4;
  static constexpr unsigned kMinMean = 0x20, kMaxMean = 0xE0;

  bool AcceptsFirstFrame(const uint8_t* frame) const override;
  bool AcceptsSecondFrame(const uint8_t* frame) const override;
};

// The judge the sensor step uses: the built-in one unless another was set.
const SensorChecker& ActiveSensorChecker();
// Replaces the judge; null returns to the built-in one. Call it before a run
// starts, not while workers test sensors.
void SetSensorChecker(std::shared_ptr<const SensorChecker> checker);

}  // namespace trevik
