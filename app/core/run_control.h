#pragma once
// The run-control globals the batch commands, the progress tick, the device
// rescan and the view share. All live on the user-interface thread; workers
// only read g_stopFlag (devlink/stop_flag.h) and g_restoreMode (the engine's).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devlink/device_record.h"
#include "devlink/stop_flag.h"
#include "engine/restore/restore_mode.h"  // g_restoreMode

namespace trevik {

// One port's last reported device path.
struct PortRecord {
  char devicePath[260] = {};  // NUL-terminated; empty = no device seen
  uint8_t portIndex = 0;
};

// One record of each kind per row, in row order; the lists own them.
extern std::vector<std::unique_ptr<DeviceRecord>> g_deviceList;
extern std::vector<std::unique_ptr<PortRecord>> g_portList;

extern int g_devLnkBound;           // 1 when the device-control library is bound
// g_busy and g_running always change together. Both are kept as the two
// flags their readers know: g_busy refuses commands and holds back rescans,
// g_running keeps the device list from opening the flash analysis.
extern int g_busy;                  // a batch runs
extern int g_running;               // together with g_busy; read by the device list
extern int g_startedCount;          // disks started by this batch
extern int g_finishedCount;         // disks whose result has been shown
extern uint8_t g_lastStepMarker;    // 247 for an Erase or Restore batch, set as its workers start
extern uint8_t g_runMarker;         // 175 while the batch is a "Start"
extern std::string g_startTimeText; // local time of the last Start or Scan Block
extern int g_animFrame;             // 0-3, the running rows' image frame
extern int g_enumerateEnabled;      // "Enumerate Ports" allowed once
extern int g_specificEnabled;       // Erase and Restore allowed
extern int g_specificButton;        // the specific-functions button is down
extern int g_hideFlashAnalysis;     // no analysis dialog on double click
// Workers the shutdown left running: they did not end within the bound
// after the stop flag (a command that never returned). Their records and
// the library stay, so the process must end without its clean-up.
extern int g_workersLeftAtShutdown;
// Identifications the shutdown left running for the same reason.
extern int g_identificationsLeftAtShutdown;

inline constexpr uint8_t kStartRunMarker = 175;
inline constexpr uint8_t kRemoveDevicesMarker = 247;

// The started count, finished count and both markers cleared together.
void ClearRunCounters();

// A command is refused while a batch runs or its results are not all shown.
bool RefusedAsRunning();

inline constexpr const char* kProcessIsRunning = "Process Is Running !";

}  // namespace trevik
