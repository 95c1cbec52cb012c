#pragma once
// A whole batch without a window: the console core on its own, ticked
// until every disk has shown its result. For the bench and scripted runs.
#include <optional>
#include <string>
#include <vector>

#include "app/core/console_core.h"

namespace trevik {

struct HeadlessRunOptions {
  BatchCommand command = BatchCommand::Start;
  uint32_t tickMs = 1000;     // the progress timer's period
  std::string logFolder;      // "Log.txt" goes here; empty: the current folder
  uint8_t maxDevicesCode = 4; // rows (1-4 = 4, 8, 12, 16)
  // "Stop Running" once this much of the timer's time has passed (LED Test
  // runs until stopped); no Stop when unset.
  std::optional<uint64_t> stopAfterMs;
};

struct HeadlessRunResult {
  bool started = false;              // the batch started at least one disk
  std::vector<std::string> statuses; // column 1 of every row at the end
  std::vector<std::string> messages; // the operator messages of the run
  bool logFailed = false;            // "Log.txt" of a Start could not be written
  uint64_t ticks = 0;
};

// Binds the library through `links`, identifies every port, runs the
// command and ticks every `tickMs` (through SleepMs) until the batch ends,
// sending Stop once `stopAfterMs` of ticks have passed, then shuts the core
// down.
HeadlessRunResult RunHeadlessBatch(const HeadlessRunOptions& options, ConsoleLinks links = DefaultConsoleLinks());

}  // namespace trevik
