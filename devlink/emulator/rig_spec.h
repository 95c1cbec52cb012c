#pragma once
// A parsed rig description: the rig's settings and, per port, the disk it
// holds and the faults injected into it. See RIG.md for the file format.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devlink/emulator/flash_geometry.h"

namespace trevik::emu {

inline constexpr int kMaxPorts = 16;

// Inclusive ranges of numbers (blocks, pages or sectors).
class NumberRanges {
 public:
  void Add(uint32_t first, uint32_t last) { ranges_.emplace_back(first, last); }
  bool Contains(uint32_t value) const;
  // True when any number of [first, first + count) is in a range.
  bool Overlaps(uint32_t first, uint32_t count) const;
  bool Empty() const { return ranges_.empty(); }
  const std::vector<std::pair<uint32_t, uint32_t>>& Ranges() const { return ranges_; }

 private:
  std::vector<std::pair<uint32_t, uint32_t>> ranges_;
};

enum class FaultKind {
  EraseFail,
  ProgramFail,
  ReadFail,
  WriteFail,
  BitFlip,
  CommandFail,
  NotReady,
  UnplugAfter,
  StuckWriteProtect,
  CorruptChip,
  SensorDead,
  SensorSaturated,
  Slow,
  Hang,
  SaveFail,
};

struct FaultSpec {
  FaultKind kind = FaultKind::CommandFail;
  NumberRanges targets;   // blocks, pages or sectors
  bool onSectors = false; // targets are logical sectors (lba=) rather than pages
  uint32_t after = 0;     // uses that succeed before the fault shows (hang: matching commands answered)
  int opcode = -1;        // commandFail and saveFail filter, -1 = any
  int sub = -1;
  uint32_t nth = 1;       // commandFail, saveFail: the first failing match
  uint32_t times = 1;     // commandFail, saveFail: failing matches, 0 = all
  int saveError = 0;      // saveFail: the system's error the write meets (errno)
  std::optional<uint32_t> count;  // notReady answers, unplugAfter commands
  uint32_t byte = 0;      // bitFlip position
  uint32_t bit = 0;
  uint32_t chip = 0;      // corruptChip
  uint32_t ms = 0;        // slow: delay per matching command
};

struct RegisterInit {
  uint8_t bank = 0;
  uint16_t address = 0;
  uint8_t value = 0;
};

struct PortSpec {
  int index = 0;
  int line = 0;                 // line of the section header
  std::string controller;       // INQUIRY bytes 36-39
  std::string vendor = "Trevik";
  std::string product = "USB Flash Disk";
  std::string revision = "1.00";
  std::string description = "USB Mass Storage Device";  // the system's name for the device
  std::optional<uint16_t> vid;
  std::optional<uint16_t> pid;
  uint8_t deviceType = 0;
  bool highSpeed = true;
  bool plugged = true;
  FlashConfigFields flash;
  Geometry geometry;            // derived from `flash`
  uint32_t pageSizeOverride = 0;
  bool writeProtect = false;
  uint32_t writeProtectSettle = 0;
  NumberRanges badBlocks;
  bool factoryPattern = false;
  std::optional<bool> sensor;
  std::optional<std::pair<uint32_t, uint32_t>> clearArea;  // first sector, size; else the disk's hidden area
  std::map<uint8_t, uint8_t> statusBytes;
  std::vector<RegisterInit> registers;
  std::vector<FaultSpec> faults;
  std::string text;             // the section's lines, to see whether a reload changed it
};

struct RigSpec {
  std::string fileName;         // as messages name it
  std::string backingFolder;    // absolute, empty = disks in memory
  uint32_t notifications = 2;
  uint32_t traceLimit = 65536;
  std::string rigText;          // the [rig] section's lines
  std::vector<PortSpec> ports;  // in port order, at most one per index
  const PortSpec* Port(int index) const;
};

// Parses a rig description. `fileName` names it in messages and `baseFolder`
// resolves a relative backing folder. On failure `error` reads
// "<file>:<line>: <problem>".
bool ParseRig(const std::string& text, const std::string& fileName, const std::string& baseFolder,
              RigSpec& rig, std::string& error);

// The built-in rig used when no rig file is given.
const std::string& DefaultRigText();

}  // namespace trevik::emu
