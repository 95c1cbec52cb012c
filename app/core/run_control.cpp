/*
 * Defines the shared run-control globals, each starting at zero or empty, and the two helpers that
 * reset and test the batch counters.
 */
#include "app/core/run_control.h"

namespace trevik {

std::vector<std::unique_ptr<DeviceRecord>> g_deviceList;
std::vector<std::unique_ptr<PortRecord>> g_portList;
int g_devLnkBound = 0;
int g_busy = 0;
int g_running = 0;
int g_startedCount = 0;
int g_finishedCount = 0;
uint8_t g_lastStepMarker = 0;
uint8_t g_runMarker = 0;
std::string g_startTimeText;
int g_animFrame = 0;
int g_workersLeftAtShutdown = 0;
int g_identificationsLeftAtShutdown = 0;
int g_enumerateEnabled = 0;
int g_specificEnabled = 0;
int g_specificButton = 0;
int g_hideFlashAnalysis = 0;

void ClearRunCounters() {
  g_startedCount = 0;
  g_finishedCount = 0;
  g_lastStepMarker = 0;
  g_runMarker = 0;
}

// A batch whose finished count has not caught up with its started count still refuses commands
// after g_busy clears.
bool RefusedAsRunning() { return g_busy != 0 || g_finishedCount != g_startedCount; }

}  // namespace trevik
