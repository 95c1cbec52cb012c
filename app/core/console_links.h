#pragma once
// What the console core calls outside itself: identification, the Start
// pre-check, the status-indicator command, the eject and the worker bodies.
// DefaultConsoleLinks binds the device link, parameter store and engine;
// tests may replace single entries.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "devlink/eject/bulk_eject.h"
#include "diskfmt/steps/source_room.h"
#include "params/precheck/source_measures.h"

namespace trevik {

struct DeviceRecord;

using ConsoleBody = std::function<void(DeviceRecord&)>;

// One body per batch command. Restore and Erase pick their variant from the
// disk itself.
struct WorkerBodies {
  ConsoleBody start;
  ConsoleBody ledTest;
  ConsoleBody quickTest;
  ConsoleBody scanBlock;
  ConsoleBody restore;
  ConsoleBody erase;
};

// What the Start pre-checks of one batch's disks share: each source
// measured, and counted for each volume geometry, once.
struct BatchMeasures {
  SourceMeasures sources;
  SourceTallies tallies;
};

struct ConsoleLinks {
  // Binds the device-control library (1 when bound) and frees it.
  std::function<int()> bindLibrary;
  std::function<void()> freeLibrary;
  // Identification of one port into a cleared record. The console runs it
  // on a thread of its own for every port at once (it reads nothing that the
  // window's thread writes meanwhile).
  std::function<void(DeviceRecord&)> identify;
  // Set by the console while it closes: identifications under way end at
  // their next readiness try. May be null (nothing to cut short).
  std::shared_ptr<std::atomic<bool>> identifyCancel;
  // The Start pre-check of one disk, on its port's thread while the other
  // disks' run: may add the pre-check bits; returns every entry that made a
  // source unreadable, one line each with its path, or nothing. Each source
  // is measured once in `measures` for the whole batch; what it measured for
  // the disk's family goes to `sizes`, no family record is written.
  std::function<std::string(DeviceRecord&, BatchMeasures& measures, MeasuredSizes& sizes)> preCheck;
  std::function<int(uint8_t sub, uint8_t value, DeviceRecord&)> sendStatus;
  // Ejects the disks of the id and those of the bulk driver; empty: the
  // build has no eject.
  std::function<EjectTally(const std::string& hardwareId)> eject;
  WorkerBodies bodies;  // an empty body: that command starts no worker
};

ConsoleLinks DefaultConsoleLinks();

// Binds the device-control library (`path` as LoadDevLnkLibrary takes it);
// when it does not bind, the operator is also shown where it was looked
// for and why, since no disk can be worked on without it.
int BindDevLnkLibrary(const char* path = nullptr);

}  // namespace trevik
