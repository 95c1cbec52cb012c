#include "app/core/headless_run.h"

#include "shared/platform/clock.h"
#include "shared/platform/message_sink.h"

namespace trevik {

HeadlessRunResult RunHeadlessBatch(const HeadlessRunOptions& options, ConsoleLinks links) {
  HeadlessRunResult result;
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
