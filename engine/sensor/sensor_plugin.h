#pragma once
// A sensor judge from a plug-in library. The library exports, with C
// linkage,
//   int trevik_sensor_first_test(const unsigned char* frame);
//   int trevik_sensor_second_test(const unsigned char* frame);
// each taking a 3072-byte frame (16 rows of 192 pixels) and returning
// non-zero when it accepts the frame. No plug-in is loaded unless the
// settings name one; the program always starts with the built-in judge.
#include <memory>
#include <string>

#include "engine/sensor/sensor_checker.h"

namespace trevik {

inline constexpr const char* kSensorFirstTestSymbol = "trevik_sensor_first_test";
inline constexpr const char* kSensorSecondTestSymbol = "trevik_sensor_second_test";

// Loads the library at `path`; null with *error telling why when it cannot
// be loaded or lacks a symbol. The library stays loaded while the judge lives.
std::shared_ptr<const SensorChecker> LoadSensorCheckerPlugin(const std::string& path, std::string* error);

// Loads the plug-in and makes it the active judge; on failure the active
// judge stays and *error tells why. An empty path selects the built-in judge.
bool UseSensorCheckerPlugin(const std::string& path, std::string* error);

}  // namespace trevik
