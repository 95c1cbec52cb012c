/*
 * Runs one batch command through the console core with a UI that answers every question itself. It
 * then ticks the core's progress timer until the core stops it, and collects the operator
 * messages, each row's final status and whether the log failed.
 */
#include "app/core/headless_run.h"

#include "shared/platform/clock.h"
#include "shared/platform/message_sink.h"

namespace trevik {
namespace {

// Answers OK to every question, Normal to the restore mode, and tells the
// loop whether the progress timer runs.
class HeadlessUi : public ConsoleUi {
 public:
  void RowChanged(int) override {}
  void RowsRebuilt() override {}
  void SetProgressTimer(bool running) override { timer = running; }
  bool Confirm(std::string_view) override { return true; }
  bool RunRestoreMode() override {
    g_restoreMode = kRestoreNormal;
    return true;
  }
  bool timer = false;
};

}  // namespace

HeadlessRunResult RunHeadlessBatch(const HeadlessRunOptions& options, ConsoleLinks links) {
  HeadlessRunResult result;
  // The sink captures a reference to this local result. It is reset before returning, so it holds
  // no reference to the result once the function ends.
  SetMessageSink([&result](std::string_view text) { result.messages.emplace_back(text); });
  g_viewSettings = ViewSettings{};
  g_viewSettings.maxDevicesCode = options.maxDevicesCode;
  g_specificEnabled = 1;
  HeadlessUi ui;
  {
    ConsoleCore core(ui, std::move(links));
    core.SetLogFolder(options.logFolder);
    core.InitialUpdate();
    core.RunBatch(options.command);
    result.started = ui.timer;
    bool stopSent = false;
    while (ui.timer) {
      // Elapsed time is counted as ticks times the period, not wall time, and Stop is sent only
      // once.
      if (!stopSent && options.stopAfterMs && result.ticks * options.tickMs >= *options.stopAfterMs) {
        core.OnStopRunning();
        stopSent = true;
      }
      SleepMs(options.tickMs);
      core.OnProgressTimer();
      ++result.ticks;
    }
    for (int row = 0; row < core.RowCount(); ++row) result.statuses.push_back(core.Row(row).status);
    result.logFailed = core.LogFailed();
  }
  SetMessageSink({});
  return result;
}

}  // namespace trevik
