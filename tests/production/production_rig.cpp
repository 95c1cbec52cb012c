/*
 * Runs a whole batch of the console core headlessly on an emulated rig, using a private copy of
 * the shipped work folder. The constructor copies that folder, points the program folder at it,
 * zeroes the four family records and loads the settings; the destructor undoes the redirection and
 * clears the records and stop flag. Start resets the run globals before each batch, so one
 * ProductionRun can run several batches in a row.
 */
#include "tests/production/production_rig.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/core/headless_run.h"
#include "app/core/run_control.h"
#include "devlink/stop_flag.h"
#include "params/device_param_record.h"
#include "params/startup/load_eep_settings.h"
#include "shared/platform/program_folder.h"

namespace trevik::test {

namespace {

const std::string kShippedWorkFolder = TREVIK_TEST_SOURCE_DIR "/../res/work";

void ClearFamilyRecords() {
  // Zeroes every global family record so no values from an earlier test reach the next load; the
  // constructor and the destructor both call this.
  for (DeviceParamRecord* p : {&g_param426, &g_param421, &g_param427, &g_paramJQMUFD}) std::memset(p, 0, sizeof *p);
}

}  // namespace

std::string RigText(const std::vector<RigPort>& ports) {
  std::string text;
  for (size_t i = 0; i < ports.size(); ++i) {
    // Each port becomes its own section named by its index, so two ports give "[port 0]" and
    // "[port 1]".
    text += "[port " + std::to_string(i) + "]\ncontroller = " + ports[i].controller + "\npreset = " + ports[i].preset +
            "\n" + ports[i].more + "\n";
  }
  return text;
}

ProductionRun::ProductionRun() {
  // The copy must come before OverrideProgramFolder and LoadEepSettings so that loading reads the
  // copied files.
  std::filesystem::copy(kShippedWorkFolder, folder.path(), std::filesystem::copy_options::recursive);
  OverrideProgramFolder(folder.path());
  ClearFamilyRecords();
  LoadEepSettings({});
}

ProductionRun::~ProductionRun() {
  OverrideProgramFolder("");
  ClearFamilyRecords();
  g_stopFlag = 0;
}

std::vector<std::string> ProductionRun::Start(EmulatorFixture& emu, const std::string& rig, BatchCommand command) {
  if (!emu.LoadRig(rig)) return {"rig: " + emu.error()};
  ConsoleLinks links = DefaultConsoleLinks();
  links.bindLibrary = [] { return 1; };  // the fixture bound it
  links.freeLibrary = [] {};
  if (adjustLinks) adjustLinks(links);
  HeadlessRunOptions options;
  options.command = command;
  options.tickMs = 1;
  options.logFolder = folder.path();
  options.stopAfterMs = stopAfterMs;
  // These globals persist between batches, so each Start clears them first.
  g_busy = g_running = 0;
  ClearRunCounters();
  g_stopFlag = 0;
  HeadlessRunResult result = RunHeadlessBatch(options, std::move(links));
  messages = result.messages;
  // Prepended so callers find "(not started)" at index 0, ahead of any row statuses.
  if (!result.started) result.statuses.insert(result.statuses.begin(), "(not started)");
  return result.statuses;
}

bool ProductionRun::ChangesDisk(const DevLnkEmuTraceEntry& e) {
  // The three opcodes count whatever their sub is; 0xFD counts only with sub 0x0F.
  return e.opcode == 0x2A || e.opcode == 0xFA || e.opcode == 0xFE || (e.opcode == 0xFD && e.sub == 0x0F);
}

std::string ProductionRun::Describe(const DevLnkEmuTraceEntry& e) {
  char entry[48];
  std::snprintf(entry, sizeof entry, "%02X.%02X@%u/%u", e.opcode, e.sub, e.address, e.count);
  return entry;
}

std::string ProductionRun::FailedCommands(const EmulatorFixture& emu, int port) {
  std::string text;
  for (const DevLnkEmuTraceEntry& e : emu.Trace(port)) {
    if (e.result != 0) text += " " + Describe(e);
  }
  // A placeholder replaces empty text so failure messages never end blank.
  return text.empty() ? " (no failed command)" : text;
}

}  // namespace trevik::test
