#pragma once
// A whole Start batch of the console core, without a window, on an emulated
// rig, with the shipped parameter files of the program's work folder.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/console_core.h"
#include "tests/support/emulator_fixture.h"
#include "tests/support/test_support.h"

namespace trevik::test {

// One port of a rig: its controller signature, flash preset and further
// rig lines.
struct RigPort {
  std::string controller;
  std::string preset;
  std::string more;
};

std::string RigText(const std::vector<RigPort>& ports);

class ProductionRun {
 public:
  // Copies the shipped work folder (eeprom.ini and the four parameter
  // files) into a temporary folder and loads them as the program does.
  ProductionRun();
  ~ProductionRun();

  // Runs Start (or another batch command) on every port of `rig` (up to 16)
  // and returns each row's result text, after "(not started)" when the batch
  // did not start; `emu` holds the rig afterwards for reading back, and
  // `messages` the operator messages of the run.
  std::vector<std::string> Start(EmulatorFixture& emu, const std::string& rig,
                                 BatchCommand command = BatchCommand::Start);

  // The failed commands of a port, as "opcode.sub@address" texts.
  static std::string FailedCommands(const EmulatorFixture& emu, int port);
  // Whether a trace entry changes what the disk holds: a sector write
  // (WRITE(10) or the vendor write), a page write or an erase.
  static bool ChangesDisk(const DevLnkEmuTraceEntry& e);
  // One trace entry as an "opcode.sub@address/count" text.
  static std::string Describe(const DevLnkEmuTraceEntry& e);

  std::vector<std::string> messages;
  // Runs on the links of every batch before it starts (e.g. to wrap the
  // worker bodies); none when empty.
  std::function<void(ConsoleLinks&)> adjustLinks;
  // "Stop Running" once this much of the timer's time has passed (LED Test
  // runs until stopped); no Stop when unset.
  std::optional<uint64_t> stopAfterMs;

  CapturedOutput output;
  TempFolder folder;
};

}  // namespace trevik::test
