#pragma once
// "Morlan.inf" beside the program: its [DeviceSession] section tells the
// eject which hardware ids the bulk-only driver's disks carry, either as a
// numbered list (DeviceCount n, keys "1" to "n") or as "NonChk", which asks
// for a search of the system's devices described "MORLAN".
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trevik {

inline constexpr const char* kMorlanInfName = "Morlan.inf";
// Values are read up to this many characters, as the id table holds them.
inline constexpr size_t kMaxHardwareIdLength = 255;
// A DeviceCount above this is read as this many keys.
inline constexpr int kMaxListedHardwareIds = 9999;

struct MorlanDeviceSession {
  // The DeviceCount value; nullopt when the file gives none (or is empty).
  std::optional<std::string> deviceCount;
  // DeviceCount is "NonChk" (in any case).
  bool nonChk = false;
  // Unless nonChk: the values of the keys "1" to DeviceCount, in order; a
  // missing key gives "0".
  std::vector<std::string> listedIds;
};

// Reads the section as the system's profile reader does: section and key
// names without regard to case, blanks around names and values dropped, a
// value in matching quotes unquoted, ';' lines are comments, the first
// occurrence of a key counts.
MorlanDeviceSession ParseMorlanInf(std::string_view text);

// The file in `folder`; a missing or unreadable file gives no DeviceCount,
// and the operator is told of one that exists but cannot be read.
MorlanDeviceSession ReadMorlanInf(const std::string& folder);

}  // namespace trevik
