#pragma once
// What the console core asks of its window, and the batch commands it runs.
#include <cstdint>
#include <functional>
#include <string_view>

#include "shared/platform/clock.h"

namespace trevik {

class ConsoleUi {
 public:
  virtual ~ConsoleUi() = default;
  virtual void RowChanged(int row) = 0;
  // Rows were inserted or deleted (the maximum number of devices changed).
  virtual void RowsRebuilt() = 0;
  // Starts (true) or kills (false) the 1000 ms progress timer.
  virtual void SetProgressTimer(bool running) = 0;
  // OK / Cancel question; true on OK.
  virtual bool Confirm(std::string_view question) = 0;
  // The restore-mode dialog; true on OK (it leaves its choice in
  // g_restoreMode).
  virtual bool RunRestoreMode() = 0;
  // The device-family chooser of "Setting".
  virtual void RunSetting() {}
  // Ports began (true) or ended (false) being identified; commands given
  // meanwhile wait for the end.
  virtual void IdentifyingChanged(bool identifying) { (void)identifying; }
  // The device-control library was bound and no port is identified yet:
  // from here on every device-change notification reaches the core.
  virtual void LibraryBound() {}
  // True when the window runs an event loop: the ports are then identified
  // on threads of their own and each result comes back through Post, so a
  // disk that never becomes ready holds no key, paint or timer. Without one
  // (the headless runs) identification runs on the caller's thread.
  virtual bool RunsEventLoop() const { return false; }
  // Runs `task` on the window's thread soon; called from any thread.
  virtual void Post(std::function<void()> task) { (void)task; }
  // Runs `task` on the window's thread once `milliseconds` have passed,
  // the window answering meanwhile; without an event loop it waits here.
  virtual void PostAfter(uint32_t milliseconds, std::function<void()> task) {
    SleepMs(milliseconds);
    task();
  }
};

enum class BatchCommand { Start, Restore, Erase, LedTest, QuickTest, ScanBlock };

}  // namespace trevik
