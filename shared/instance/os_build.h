#pragma once
#include <cstdint>

namespace trevik {

// The system build number the program's choices depend on: 2195 picks the
// old driver-installer path and keeps the companion idle, 2600 or more picks
// the device list's Arial 15 font. There is no such number on this system,
// so it is a setting: the environment variable TREVIK_OS_BUILD when it holds
// a decimal number, else 2600.
uint32_t GetOSBuildNumber();

inline constexpr uint32_t kDefaultOSBuild = 2600;

}  // namespace trevik
