/*
 * Holds the built-in frame judge and a process-wide slot for a replacement. ActiveSensorChecker
 * returns the installed checker when one is set, else a function-local static
 * BuiltInSensorChecker. SetSensorChecker fills or clears that slot. The built-in tests rest on two
 * helpers: MostlyOnTheRails counts pixels at 0x00 or 0xFF, and Span measures brightness range
 * along a strided line.
 */
#include "engine/sensor/sensor_checker.h"

#include <algorithm>

namespace trevik {

namespace {

constexpr int kWidth = g_sensorFrameSize[0], kHeight = g_sensorFrameSize[1];

bool MostlyOnTheRails(const uint8_t* frame) {
  size_t railed = std::count_if(frame, frame + g_sensorFrameBytes, [](uint8_t p) { return p == 0x00 || p == 0xFF; });
  // Of 3072 pixels, 768 railed ones still pass and 769 fail.
  return railed > g_sensorFrameBytes / 4;
}

// Span (brightest - darkest) of `count` pixels from `first`, `step` apart.
unsigned Span(const uint8_t* first, int count, int step) {
  uint8_t low = 0xFF, high = 0;
  for (int k = 0; k < count; ++k) {
    low = std::min(low, first[k * step]);
    high = std::max(high, first[k * step]);
  }
  // A count of 0 leaves low above high, and the span is then 0.
  return high >= low ? unsigned(high - low) : 0;
}

std::shared_ptr<const SensorChecker>& Installed() {
  static std::shared_ptr<const SensorChecker> checker;
  return checker;
}

}  // namespace

bool BuiltInSensorChecker::AcceptsFirstFrame(const uint8_t* frame) const {
  if (MostlyOnTheRails(frame)) return false;
  // The whole frame is first judged as one line of every pixel.
  if (Span(frame, int(g_sensorFrameBytes), 1) < kMinContrast) return false;
  for (int row = 0; row < kHeight; ++row)
    if (Span(frame + row * kWidth, kWidth, 1) < kMinLineSpan) return false;
  for (int column = 0; column < kWidth; ++column)
    if (Span(frame + column, kHeight, kWidth) < kMinLineSpan) return false;
  return true;
}

bool BuiltInSensorChecker::AcceptsSecondFrame(const uint8_t* frame) const {
  if (MostlyOnTheRails(frame)) return false;
  unsigned long sum = 0;
  for (size_t i = 0; i < g_sensorFrameBytes; ++i) sum += frame[i];
  // The integer mean is truncated, so a true mean just below 0x20 fails.
  const unsigned long mean = sum / g_sensorFrameBytes;
  return mean >= kMinMean && mean <= kMaxMean;
}

const SensorChecker& ActiveSensorChecker() {
  static const BuiltInSensorChecker builtIn;
  const auto& installed = Installed();
  return installed ? *installed : builtIn;
}

void SetSensorChecker(std::shared_ptr<const SensorChecker> checker) { Installed() = std::move(checker); }

}  // namespace trevik
