#include "app/core/console_core.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

#include "app/core/disk_verdict.h"
#include "app/core/log_file.h"
#include "app/core/record_texts.h"
#include "devlink/commands/command_replies.h"
#include "devlink/device_record.h"
#include "devlink/commands/device_commands.h"
#include "devlink/devlnk_api.h"
#include "devlink/info_block/info_placement.h"
#include "devlink/spin_lock.h"
#include "engine/bodies/worker_launch.h"
#include "params/device_param_record.h"
#include "params/eep/command_line_gate.h"
#include "params/eep/eep_file.h"
#include "params/eep/param_families.h"
#include "params/file/param_path.h"
#include "shared/platform/clock.h"
#include "shared/platform/message_sink.h"

namespace trevik {
namespace {

// Start refuses a disk with any of these bits: the device checks, a failed
// command, the status pre-check and the Start pre-check.
constexpr uint32_t kStartRefusedBits = 0x6200033F;
constexpr uint32_t kDeviceCheckBits = 0x307;
// The row of a disk whose family's parameters were not read.
constexpr const char* kParametersNotRead = "Parameters Not Read";
// A batch that runs without the disks that do not answer names them.
constexpr const char* kLeftOutDisks = "The batch runs without the disks that did not answer !!!";
constexpr const char* kPlanNotTaken = "Device Setting Error, these disks cannot hold what the settings give them !!!";
// The row of a disk that replaced another until its identification ends.
constexpr const char* kBeingIdentified = "Identifying...";

bool Usable(const DeviceRecord& r) { return r.chipCode >= 0x10; }

void RefreshLibrary() {
  if (g_devLnkBound && g_devLnk.Refresh) g_devLnk.Refresh();
}

const char* PortPath(int port) {
  return g_devLnkBound && g_devLnk.GetPortStatuses ? g_devLnk.GetPortStatuses(static_cast<uint8_t>(port)) : nullptr;
}

// Stores a reported path; a longer one keeps its first 259 characters.
void StorePath(PortRecord& port, const char* path) {
  std::snprintf(port.devicePath, sizeof port.devicePath, "%s", path);
}

bool SamePath(const PortRecord& port, const char* path) {
  return port.devicePath[0] != '\0' && std::strncmp(port.devicePath, path, sizeof port.devicePath - 1) == 0;
}

FamilyCheckSettings CheckSettingsOf(const DeviceParamRecord& p) {
  return {p.SizeCheck, p.Chip, p.FileSystem, p.USBMode, p.OPMode, p.DiskType, p.AllDiskReadOnly, p.ControllerCheck};
}

bool CommandCheckFails(BatchCommand command, const DeviceRecord& r) {
  const bool unusable = r.writeProtect == 0x80 || r.capacity == 0;
  switch (command) {
    case BatchCommand::Start: return (r.Errors() & kStartRefusedBits) || unusable;
    case BatchCommand::LedTest: return r.Errors() != 0 || unusable;
    // The quick test runs every step whatever failed before: it would judge
    // a disk that was not read whole on what it did not read.
    case BatchCommand::QuickTest: return (r.Errors() & (DEVERR_PRECHECK | DEVERR_COMMAND)) || unusable;
    default: return r.capacity == 0;
  }
}

bool RestoreAsksMode(const DeviceRecord& r) {
  return r.flashType == 0x000E || IsPlaneFlashType(r.flashType);
}

std::string CurrentFolder() {
  char folder[4096];
  return getcwd(folder, sizeof folder) ? folder : "";
}

const ParamFamily* FamilyOfDisk(const DeviceRecord& r) { return ParamFamilyOf(RecordFamilyOf(r.chipCode)); }

// A family whose parameter file was not read holds no operator's choice:
// Start then produces no disk of any family.
std::string UnreadParametersMessage(const ParamFamily& family) {
  const std::string path = family.path.empty() ? "no parameter file is named" : ResolveParamPath(family.path);
  return "Parameters of " + std::string(FamilyName(family)) + " were not read (" + path +
         "): load or save them in Setting before Start !!!";
}

std::string WithLines(std::string message, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) message += "\n" + line;
  return message;
}

// F8 that removed no disk says why; the rows are cleared all the same.
std::string NothingEjectedMessage(const EjectTally& tally, const std::string& hardwareId) {
  if (tally.matched > 0)
    return "Nothing Was Ejected: the system refused to eject the " + std::to_string(tally.matched) +
           " disk(s) found !!!";
  if (!tally.listOpened) return "Nothing Was Ejected: the device library offers no eject !!!";
  return "Nothing Was Ejected: no disk has the id " + hardwareId + " or an id that Morlan.inf names !!!";
}

// On the thread of a port once its disk is identified: the verdict its row
// will show, told to the disk's status indicator. The verdict is judged on
// the record with what the window adds to it (`added`: a run's result the
// row keeps, the Start pre-check's bits), which it gets back as it was.
void TellVerdict(DeviceRecord& record, uint32_t added, const std::optional<uint8_t>& shownResult, bool unread,
                 const AllFamilyCheckSettings& settings, const std::function<int(uint8_t, uint8_t, DeviceRecord&)>& send) {
  if (!Usable(record) || !TakesStatusCommand(record) || !send) return;
  const uint32_t identified = record.Errors();
  record.errorFlags = identified | added;
  std::optional<uint8_t> value = StatusValueOf(JudgeDisk(record, identified, settings, false).verdict);
  record.errorFlags = identified;
  if (unread) value = STATUS_CHECK_ERROR;
  // The same disk still ready: it is told the result its row shows again.
  if (value == STATUS_READY_OR_PASSED && shownResult) value = shownResult;
  if (value) send(STATUS_SHOW, *value, record);
}

// The status a finished disk's indicator is told; none while it runs.
std::optional<uint8_t> ResultStatusOf(const DeviceRecord& record) {
  const uint8_t state = record.GetRunState();
  if (state != RUN_DONE && state != RUN_STOPPED) return std::nullopt;
  if (record.Errors()) return STATUS_FAILED;
  return state == RUN_STOPPED ? STATUS_NOT_COMPLETE : STATUS_READY_OR_PASSED;
}

}  // namespace

std::string PortRowText(int port) {
  char text[32];
  std::snprintf(text, sizeof text, "[ Port%3d ]", port + 1);
  return text;
}

AllFamilyCheckSettings CurrentCheckSettings() {
  AllFamilyCheckSettings all;
  all[CHECK_426] = CheckSettingsOf(g_param426);
  all[CHECK_421] = CheckSettingsOf(g_param421);
  all[CHECK_427] = CheckSettingsOf(g_param427);
  all[CHECK_JQMUFD] = CheckSettingsOf(g_paramJQMUFD);
  return all;
}

std::optional<std::string> NextSerialNumber(const char (&startSerial)[14], uint8_t interval) {
  constexpr uint64_t kLargestSerial = (uint64_t{1} << 56) - 1;  // 14 hexadecimal digits
  uint64_t value = 0;
  for (char c : startSerial) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u == 0 || u == 0xCC || u == ' ') break;
    unsigned digit = u <= '9' ? u - '0' : u <= 'F' ? u - 55 : u - 87;
    value = value * 16 + digit;
  }
  const uint64_t step = interval >= 1 && interval <= 99 ? interval : 1;
  if (value > kLargestSerial || kLargestSerial - value < step) return std::nullopt;
  char text[32];
  std::snprintf(text, sizeof text, "%014llX", static_cast<unsigned long long>(value + step));
  return text;
}

// A walk over the records: a device change that arrives meanwhile (a
// message box lets events through) waits for the end of the outermost one,
// and so do the commands given while ports are identified.
class WalkScope {
 public:
  explicit WalkScope(ConsoleCore& core) : core_(core) { ++core_.walks_; }
  ~WalkScope() { core_.EndWalk(); }
  WalkScope(const WalkScope&) = delete;
  WalkScope& operator=(const WalkScope&) = delete;

 private:
  ConsoleCore& core_;
};

ConsoleCore::ConsoleCore(ConsoleUi& ui, ConsoleLinks links) : ui_(ui), links_(std::move(links)) {}

ConsoleCore::~ConsoleCore() { Shutdown(); }

void ConsoleCore::MakeRows(int count) {
  JoinAllWorkers();
  rows_.assign(count, RowView{});
  for (int i = 0; i < count; ++i) rows_[i].portText = PortRowText(i);
  workers_ = std::vector<std::thread>(count);
  workerSlots_.assign(count, nullptr);
  notComplete_.assign(count, false);
  results_.assign(count, std::nullopt);
  identifyErrors_.assign(count, 0);
}

void ConsoleCore::ClearRecordLists() {
  JoinAllWorkers();
  g_deviceList.clear();
  g_portList.clear();
  std::fill(identifyErrors_.begin(), identifyErrors_.end(), 0);
}

void ConsoleCore::MakeRecords() {
  WalkScope walk(*this);
  std::vector<size_t> toIdentify;
  for (int i = 0; i < RowCount(); ++i) {
    auto record = std::make_unique<DeviceRecord>();
    auto port = std::make_unique<PortRecord>();
    record->portIndex = port->portIndex = static_cast<uint8_t>(i);
    if (const char* path = PortPath(i); path && *path) {
      StorePath(*port, path);
      toIdentify.push_back(i);
    }
    g_deviceList.push_back(std::move(record));
    g_portList.push_back(std::move(port));
  }
  // Rows without a device get their empty texts now; the others as their
  // identification ends.
  for (size_t i = 0, next = 0; i < g_deviceList.size(); ++i) {
    if (next < toIdentify.size() && toIdentify[next] == i) ++next;
    else ShowDeviceRow(*g_deviceList[i]);
  }
  IdentifyRows(toIdentify, TellAfterIdentify(std::vector<TellPlan>(g_deviceList.size()), false),
               [this](size_t row, std::unique_ptr<DeviceRecord> identified, PortFindings) {
                 TakeIdentified(row, std::move(identified));
                 ShowDeviceRow(*g_deviceList[row]);
               });
}

void ConsoleCore::InitialUpdate() {
  for (int c = 0; c < OPTIONAL_COLUMNS; ++c)
    if (g_viewSettings.show[c]) columns_.Show(c);
  MakeRows(RowCountOf(g_viewSettings.maxDevicesCode));
  ui_.RowsRebuilt();
  g_devLnkBound = links_.bindLibrary ? links_.bindLibrary() : 0;
  if (!g_devLnkBound) return;
  // Notifications are heard before the first identification, so a disk
  // plugged while it runs is rescanned after it.
  ui_.LibraryBound();
  RefreshLibrary();
  MakeRecords();
}

ConsoleCore::AfterIdentifyFn ConsoleCore::TellAfterIdentify(std::vector<TellPlan> plans, bool startPass) const {
  return [plans = std::move(plans), startPass, settings = CurrentCheckSettings(), preCheck = links_.preCheck,
          send = links_.sendStatus](size_t row, DeviceRecord& record, PortFindings& findings) {
    // Plans and sources are not measured against a disk that was not read
    // whole. The window adds the bits to the record it takes.
    if (startPass && preCheck && !(record.Errors() & DEVERR_COMMAND)) {
      const uint32_t before = record.Errors();
      findings.preCheckLines = preCheck(record);
      findings.preCheckErrors = record.Errors() & ~before;
      record.errorFlags = before;
    }
    const ParamFamily* family = FamilyOfDisk(record);
    const bool unread = startPass && family && family->useDefaults;
    const TellPlan& plan = plans[row];
    TellVerdict(record, plan.kept | findings.preCheckErrors, plan.shownResult, unread, settings, send);
  };
}

void ConsoleCore::IdentifyRows(const std::vector<size_t>& rows, AfterIdentifyFn after, IdentifiedFn each,
                               std::function<void()> done) {
  ++walks_;
  round_ = std::make_unique<IdentifyRound>();
  round_->outstanding = rows.size();
  round_->each = std::move(each);
  round_->done = std::move(done);
  ui_.IdentifyingChanged(true);
  // Identification and the commands after it, on the port's thread.
  auto workOf = [identify = links_.identify, cancel = links_.identifyCancel, after](size_t row) {
    return [identify, cancel, after, row](DeviceRecord& record, PortFindings& findings) {
      if (identify) identify(record);
      // A closing window tells no disk anything more.
      if (after && !(cancel && cancel->load())) after(row, record, findings);
    };
  };
  if (!ui_.RunsEventLoop()) {
    // No window to keep answering: identify here, port after port.
    IdentifyRound* round = round_.get();
    for (size_t row : rows) {
      auto identified = std::make_unique<DeviceRecord>();
      identified->Clear(g_deviceList[row]->portIndex);
      PortFindings findings;
      workOf(row)(*identified, findings);
      --round->outstanding;
      round->each(row, std::move(identified), std::move(findings));
    }
    CollectIdentified();
    return;
  }
  for (size_t row : rows)
    identifier_.Launch(row, g_deviceList[row]->portIndex, workOf(row),
                       [this] { ui_.Post([this] { CollectIdentified(); }); });
  if (rows.empty()) CollectIdentified();
}

void ConsoleCore::CollectIdentified() {
  // A message box of a row display lets the next results in: they are
  // applied by the loop that is already running, one after the other.
  if (collecting_ || !round_) return;
  collecting_ = true;
  while (round_->outstanding) {
    std::optional<PortIdentifier::Result> result = identifier_.Take();
    if (!result) break;
    --round_->outstanding;
    round_->each(result->row, std::move(result->record), std::move(result->findings));
  }
  collecting_ = false;
  if (round_->outstanding) return;
  std::function<void()> done = std::move(round_->done);
  round_.reset();
  ui_.IdentifyingChanged(false);
  if (done) done();
  EndWalk();
}

void ConsoleCore::TakeIdentified(size_t row, std::unique_ptr<DeviceRecord> identified) {
  identifyErrors_[row] = identified->Errors();
  g_deviceList[row] = std::move(identified);
}

void ConsoleCore::EndWalk() {
  if (--walks_ == 0) CatchUp();
}

bool ConsoleCore::WaitsForIdentification(std::function<void()> command, std::optional<BatchCommand> batch) {
  if (!Identifying()) return false;
  // A key pressed again because nothing seemed to happen gives the command
  // once, not a second identification and a second verdict.
  const bool given = batch && (preparing_ == batch || std::any_of(waiting_.begin(), waiting_.end(), [&](const auto& w) {
                                 return w.batch == batch;
                               }));
  if (!given) waiting_.push_back({batch, std::move(command)});
  return true;
}

void ConsoleCore::CatchUp() {
  if (catchingUp_) return;
  catchingUp_ = true;
  // Held-back notifications first, so the commands see the disks plugged
  // meanwhile; each of them may start an identification, which the rest
  // wait for again.
  while (walks_ == 0 && !Identifying()) {
    if (pendingNotifications_ && !Busy()) {
      const uint32_t notifications = pendingNotifications_;
      pendingNotifications_ = 0;
      HandleDeviceChange(notifications);
      continue;
    }
    if (waiting_.empty()) break;
    std::function<void()> command = std::move(waiting_.front().run);
    waiting_.pop_front();
    command();
  }
  catchingUp_ = false;
}

void ConsoleCore::OnDeviceChange() { HandleDeviceChange(rescanRequests_.Take()); }

void ConsoleCore::HandleDeviceChange(uint32_t notifications) {
  CSpinLockGuard guard(&g_deviceLock);
  // Records belong to their workers from the batch's preparation until
  // every result is shown; the rescan waits for the end of the batch, and
  // for the end of a walk or identification under way. It then stands for
  // every notification held back.
  if (Busy() || walks_ > 0) {
    pendingNotifications_ = notifications > UINT32_MAX - pendingNotifications_ ? UINT32_MAX
                                                                                : pendingNotifications_ + notifications;
    return;
  }
  Rescan(notifications);
}

void ConsoleCore::Rescan(uint32_t notifications) {
  WalkScope walk(*this);
  ClearRunCounters();
  RefreshLibrary();
  // Every record at once; a disk to identify gets its fresh record and its
  // row when its identification ends.
  std::vector<size_t> toIdentify;
  std::vector<uint32_t> kept(g_deviceList.size(), 0);
  std::vector<std::optional<ShownResult>> results(g_deviceList.size());
  std::vector<TellPlan> plans(g_deviceList.size());
  for (size_t i = 0; i < g_deviceList.size(); ++i) {
    DeviceRecord& record = *g_deviceList[i];
    PortRecord& port = *g_portList[i];
    // K: a run's result, not what the last identification set.
    const uint32_t own = record.Errors() & ~identifyErrors_[i];
    kept[i] = (own & ~0x7u) ? own : 0;
    record.errorFlags = kept[i] | identifyErrors_[i];
    record.SetPhase(PHASE_NONE, 0);
    record.runState = RUN_BUSY;
    const char* path = PortPath(record.portIndex);
    if (!path || !*path) {
      record.Clear(static_cast<uint8_t>(i));
      port.devicePath[0] = '\0';
      identifyErrors_[i] = 0;
      FinishRescanRow(i, 0);
      continue;
    }
    // A new path is only remembered; the disk is identified when a later
    // notification reports the same path again. A rescan that stands for
    // several notifications has that later one among them; the disk is a
    // new one then, and the previous disk's result is not its own.
    const bool same = SamePath(port, path);
    const bool identify = notifications > 1 || same;
    if (identify && same) results[i] = results_[i];
    StorePath(port, path);
    if (!same) {
      // Nothing of the previous disk is shown or kept for the new one: its
      // row says it is being identified until its own verdict comes, and
      // stays empty while its path is only remembered.
      kept[i] = 0;
      record.errorFlags = identifyErrors_[i];
      ShowNewDisk(i, identify);
    }
    if (identify) {
      toIdentify.push_back(i);
      plans[i] = {kept[i], results[i] ? std::optional<uint8_t>(results[i]->statusValue) : std::nullopt};
    }
  }
  IdentifyRows(toIdentify, TellAfterIdentify(std::move(plans), false),
               [this, kept = std::move(kept), results = std::move(results)](
                   size_t row, std::unique_ptr<DeviceRecord> identified, PortFindings) {
                 CSpinLockGuard guard(&g_deviceLock);
                 TakeIdentified(row, std::move(identified));
                 FinishRescanRow(row, kept[row], results[row]);
               });
}

void ConsoleCore::FinishRescanRow(size_t row, uint32_t kept, const std::optional<ShownResult>& result) {
  DeviceRecord& record = *g_deviceList[row];
  // What the identification set stands beside a run's result: keeping
  // only the result made a disk that never became ready read "Ready".
  // A disk whose INQUIRY failed keeps that failure, which its row shows.
  if (Usable(record)) record.errorFlags = kept | identifyErrors_[row];
  else if (record.Errors() & ~kDeviceCheckBits) record.errorFlags = InquiryFailed(record) ? uint32_t{DEVERR_COMMAND} : 0u;
  ShowDeviceRow(record);
  // The same disk, still ready: the operator still sees how its run ended.
  RowView& shown = rows_[row];
  if (!result || shown.image != IMAGE_READY) return;
  shown.status = result->status;
  shown.image = result->image;
  shown.color = result->color;
  results_[row] = result;
  Changed(static_cast<int>(row));
}

void ConsoleCore::OnEnumeratePorts() {
  if (!g_enumerateEnabled) return;
  if (WaitsForIdentification([this] { OnEnumeratePorts(); })) return;
  if (RefusedAsRunning()) {
    ShowMessage(kProcessIsRunning);
    return;
  }
  WalkScope walk(*this);
  g_enumerateEnabled = 0;
  ClearRunCounters();
  ClearRecordLists();
  if (!g_devLnkBound) return;
  int count = g_devLnk.Enum ? g_devLnk.Enum() : 0;
  if (count != 0 && count != RowCount())
    ShowMessage("Number of Input Devices Is Not Matched With Maximun Devices List!!!");
  OnRefresh();
  MakeRecords();
}

void ConsoleCore::OnRefresh() {
  if (WaitsForIdentification([this] { OnRefresh(); })) return;
  if (RefusedAsRunning()) {
    ShowMessage(kProcessIsRunning);
    return;
  }
  ClearRunCounters();
  if (g_deviceList.empty()) return;
  WalkScope walk(*this);
  RefreshLibrary();
  std::vector<size_t> toIdentify;
  for (size_t i = 0; i < g_deviceList.size(); ++i) {
    if (PortPath(static_cast<int>(i))) {
      toIdentify.push_back(i);
      continue;
    }
    g_deviceList[i]->Clear(static_cast<uint8_t>(i));
    identifyErrors_[i] = 0;
    ShowDeviceRow(*g_deviceList[i]);
  }
  IdentifyRows(toIdentify, TellAfterIdentify(std::vector<TellPlan>(g_deviceList.size()), false),
               [this](size_t row, std::unique_ptr<DeviceRecord> identified, PortFindings) {
                 TakeIdentified(row, std::move(identified));
                 ShowDeviceRow(*g_deviceList[row]);
               });
}

void ConsoleCore::OnEject() {
  if (WaitsForIdentification([this] { OnEject(); })) return;
  if (RefusedAsRunning()) {
    ShowMessage(kProcessIsRunning);
    return;
  }
  WalkScope walk(*this);
  ClearRunCounters();
  RefreshLibrary();
  if (!g_deviceList.empty()) {
    const DeviceRecord& first = *g_deviceList.front();
    char id[64];
    if (first.vid && first.pid) std::snprintf(id, sizeof id, "USB\\Vid_%04x&Pid_%04x", first.vid, first.pid);
    else std::snprintf(id, sizeof id, "USB\\Vid_0B3E&Pid_0530");
    EjectTally tally{.listOpened = false};
    if (links_.eject) tally = links_.eject(id);
    for (size_t i = 0; i < g_deviceList.size(); ++i) {
      g_deviceList[i]->Clear(static_cast<uint8_t>(i));
      g_portList[i]->devicePath[0] = '\0';
      identifyErrors_[i] = 0;
      ShowDeviceRow(*g_deviceList[i]);
    }
    if (tally.ejected == 0) ShowMessage(NothingEjectedMessage(tally, id));
  }
  g_stopFlag = 0;
  g_busy = 0;
  g_running = 0;
  ui_.SetProgressTimer(false);
}

void ConsoleCore::RunBatch(BatchCommand command) {
  if (WaitsForIdentification([this, command] { RunBatch(command); }, command)) return;
  const bool destructive = command == BatchCommand::Restore || command == BatchCommand::Erase;
  if (destructive) {
    if (!g_specificEnabled) return;
    WalkScope walk(*this);  // a device change while the question is open waits
    if (!ui_.Confirm("All information in flash will be destroyed and return to initial state, continue this step?"))
      return;
    if (command == BatchCommand::Restore) g_restoreMode = 0;
  }
  PrepareBatch(command);
}

void ConsoleCore::PrepareBatch(BatchCommand command) {
  if (WaitsForIdentification([this, command] { PrepareBatch(command); }, command)) return;
  if (RefusedAsRunning()) {
    ShowMessage(kProcessIsRunning);
    return;
  }
  ClearRunCounters();
  if (g_deviceList.empty()) return;
  g_startedCount = 0;
  g_stopFlag = 0;

  // The first pass identifies every usable disk again, all at once, and
  // every disk whose INQUIRY failed: it is there, so the batch takes it or
  // names it. Its checks run in list order once every disk is identified.
  preparing_ = command;
  WalkScope walk(*this);
  std::vector<size_t> toIdentify;
  for (size_t i = 0; i < g_deviceList.size(); ++i)
    if (Usable(*g_deviceList[i]) || InquiryFailed(*g_deviceList[i])) toIdentify.push_back(i);
  auto identified = std::make_shared<std::vector<FirstPassDisk>>(g_deviceList.size());
  IdentifyRows(
      toIdentify, TellAfterIdentify(std::vector<TellPlan>(g_deviceList.size()), command == BatchCommand::Start),
      [identified](size_t row, std::unique_ptr<DeviceRecord> record, PortFindings findings) {
        (*identified)[row] = {std::move(record), std::move(findings)};
      },
      [this, command, identified] {
        bool restoreAsks = false;
        // "Stop Running" while the disks were identified: their rows are
        // shown, nothing starts and no check of the stopped batch is told.
        const bool stopped = StopRequested();
        std::vector<std::string> leftOut;
        bool go = FirstPass(command, restoreAsks, *identified, !stopped, leftOut);
        if (go && stopped) {
          g_startedCount = 0;
          go = false;
        }
        if (go && command == BatchCommand::Restore && restoreAsks && !ui_.RunRestoreMode()) {
          g_startedCount = 0;
          go = false;
        }
        if (go && command == BatchCommand::Start && BodyFor(command) && !ReserveSerialNumbers()) {
          g_startedCount = 0;
          go = false;
        }
        if (go) {
          SecondPass(command);
          if (!leftOut.empty()) ShowMessage(WithLines(kLeftOutDisks, leftOut));
        }
        preparing_.reset();
      });
  // A device change held back while nothing got started is handled at the
  // end of the walk.
}

bool ConsoleCore::FirstPass(BatchCommand command, bool& restoreAsks, std::vector<FirstPassDisk>& identified,
                            bool tell, std::vector<std::string>& leftOut) {
  bool anyFailed = false;
  std::set<const ParamFamily*> unread;
  std::vector<std::string> sourceProblems;
  std::vector<std::string> unanswered;
  for (size_t i = 0; i < g_deviceList.size(); ++i) {
    if (!identified[i].record) continue;  // no disk before the pass
    const DeviceRecord& before = *g_deviceList[i];
    const bool failedAtPlug = InquiryFailed(before);
    char serial[sizeof before.serialNumber];
    std::memcpy(serial, before.serialNumber, sizeof serial);
    const uint8_t modeA = before.serialModeA, modeB = before.serialModeB;
    TakeIdentified(i, std::move(identified[i].record));
    DeviceRecord& record = *g_deviceList[i];
    // The Start pre-check ran on the port's thread.
    const PortFindings& findings = identified[i].findings;
    record.AddError(findings.preCheckErrors);
    // One line per entry at fault; disks of one family name the same ones.
    std::istringstream lines(findings.preCheckLines);
    for (std::string problem; std::getline(lines, problem);) {
      const bool known = std::find(sourceProblems.begin(), sourceProblems.end(), problem) != sourceProblems.end();
      if (!problem.empty() && !known) sourceProblems.push_back(problem);
    }
    ShowDeviceRow(record);
    // The disk was there before the pass and does not answer now: its row
    // shows the failure the batch is refused for, not an empty port.
    if (!Usable(record) && (record.Errors() & DEVERR_COMMAND)) ShowFailedCommand(record, record.Errors());
    std::memcpy(record.serialNumber, serial, sizeof serial);
    record.serialModeA = modeA;
    record.serialModeB = modeB;
    // A disk whose INQUIRY failed at its plug and fails again: the batch
    // runs without it and names it. One that answers now but is of no
    // family: no batch takes it.
    if (!Usable(record) && (failedAtPlug || !(record.Errors() & DEVERR_COMMAND))) {
      if (record.Errors() & DEVERR_COMMAND) leftOut.push_back(DidNotAnswer(i));
      continue;
    }
    ++g_startedCount;
    const ParamFamily* family = FamilyOfDisk(record);
    if (command == BatchCommand::Start && family && family->useDefaults) {
      ShowUnreadParameters(record);
      unread.insert(family);
      g_startedCount = 0;
      anyFailed = true;
      continue;
    }
    if (CommandCheckFails(command, record)) {
      g_startedCount = 0;
      // A disk that stopped answering is named: its row alone may look like
      // a port left empty a moment later.
      if (record.Errors() & DEVERR_COMMAND) unanswered.push_back(DidNotAnswer(i));
      if (command == BatchCommand::Start) {
        anyFailed = true;
        continue;
      }
      if (tell && command != BatchCommand::LedTest) ShowMessage(WithLines("Device Checking Error!!!", unanswered));
      return false;
    }
    if (RestoreAsksMode(record)) restoreAsks = true;
  }
  if (anyFailed) {
    g_startedCount = 0;
    g_finishedCount = 0;
    if (!tell) return false;
    for (const ParamFamily& family : ParamFamilies())
      if (unread.count(&family)) ShowMessage(UnreadParametersMessage(family));
    // The operator is told every source entry that made a disk fail.
    sourceProblems.insert(sourceProblems.end(), unanswered.begin(), unanswered.end());
    sourceProblems.insert(sourceProblems.end(), leftOut.begin(), leftOut.end());
    ShowMessage(WithLines("Device Checking Error, Please Check Device Setting!!!", sourceProblems));
    return false;
  }
  return true;
}

std::string ConsoleCore::DidNotAnswer(size_t row) const {
  return PortRowText(static_cast<int>(row)) + " did not answer (pulled, or a command failed): " + rows_[row].status;
}

void ConsoleCore::ShowNewDisk(size_t row, bool identifying) {
  RowView& shown = rows_[row];
  shown.status = identifying ? kBeingIdentified : "";
  shown.image = IMAGE_NO_DISK;
  shown.color = kNormalColor;
  for (auto& column : shown.columns) column.clear();
  results_[row].reset();
  Changed(static_cast<int>(row));
}

void ConsoleCore::ShowFailedCommand(DeviceRecord& record, uint32_t errors) {
  RowView& row = rows_[record.portIndex];
  row.color = kErrorColor;
  row.image = IMAGE_ERROR;
  row.status = FormatErrorCodes(record, errors);
  Changed(record.portIndex);
}

void ConsoleCore::ShowUnreadParameters(DeviceRecord& record) {
  RowView& row = rows_[record.portIndex];
  row.color = kErrorColor;
  row.image = IMAGE_ERROR;
  row.status = row.status.rfind("Code:", 0) == 0 ? row.status + kParametersNotRead : std::string(kParametersNotRead);
  Changed(record.portIndex);
}

bool ConsoleCore::ReserveSerialNumbers() {
  // Every family's range is checked before any file is written.
  struct Reservation {
    const ParamFamily* family;
    DeviceParamRecord record;  // StartSerial: the last number this batch gives out
  };
  std::vector<Reservation> reservations;
  std::vector<const ParamFamily*> unkept;  // numbered disks whose file may not be written
  for (const ParamFamily& family : ParamFamilies()) {
    Reservation reservation{&family, family.record};
    char (&serial)[sizeof reservation.record.StartSerial] = reservation.record.StartSerial;
    int disks = 0;
    for (const auto& record : g_deviceList) {
      if (!Usable(*record) || FamilyOfDisk(*record) != &family) continue;
      ++disks;
      if (family.record.serialLetterA != 0) continue;
      const std::optional<std::string> next = NextSerialNumber(serial, family.record.SNInterval);
      if (!next) {
        ShowMessage("Serial numbers of " + std::string(FamilyName(family)) + " are used up: StartSerial " +
                    FieldText(family.record.StartSerial) + " leaves no 14-digit number for disk " +
                    std::to_string(disks) + " of this batch !!!");
        return false;
      }
      std::memcpy(serial, next->data(), sizeof serial);
    }
    if (disks == 0) continue;
    if (MayWriteFamilyFile(family)) reservations.push_back(reservation);
    else if (family.record.serialLetterA == 0) unkept.push_back(&family);
  }
  // Started with one family's file, the program leaves the other families'
  // files alone: disks of those families that get numbers would get the
  // same numbers at every Start.
  if (!unkept.empty()) {
    std::string names, commandLineFamily;
    for (const ParamFamily* family : unkept) names += (names.empty() ? "" : ", ") + std::string(FamilyName(*family));
    for (const ParamFamily& family : ParamFamilies())
      if (family.cmdLine) commandLineFamily = FamilyName(family);
    ShowMessage("Start refused, no disk was started: Trevik was started with the parameter file of " +
                commandLineFamily + ", so the file of " + names +
                " is left alone and could not keep the serial numbers of its disks; they would be given again at "
                "the next Start !!!");
    return false;
  }
  // All the files or none: a refused Start leaves every family's file as it
  // was, so no number is skipped either.
  std::vector<EepFileToWrite> files;
  for (Reservation& r : reservations) files.push_back({&r.family->path, &r.record, r.family->fileCode});
  size_t failed = 0;
  const std::string failure = WriteEepFilesOrReason(files, &failed);
  if (failure.empty()) return true;
  ShowMessage("Start refused, no disk was started: the parameter file of " +
              std::string(FamilyName(*reservations[failed].family)) + " cannot be written (" + failure +
              "). Start keeps the last serial number it gives out in that file before any disk starts, so that no "
              "number is given twice !!!");
  return false;
}

ConsoleBody ConsoleCore::BodyFor(BatchCommand command) const {
  const WorkerBodies& b = links_.bodies;
  switch (command) {
    case BatchCommand::Start: return b.start;
    case BatchCommand::LedTest: return b.ledTest;
    case BatchCommand::QuickTest: return b.quickTest;
    case BatchCommand::ScanBlock: return b.scanBlock;
    case BatchCommand::Restore: return b.restore;
    case BatchCommand::Erase: return b.erase;
  }
  return {};
}

int ConsoleCore::SecondPass(BatchCommand command) {
  // Everything the workers share is settled before the first one starts:
  // the serial numbers, which the families' files already keep.
  std::vector<std::pair<size_t, ConsoleBody>> toStart;
  for (size_t i = 0; i < g_deviceList.size(); ++i) {
    DeviceRecord& record = *g_deviceList[i];
    if (!Usable(record)) continue;
    ConsoleBody body = BodyFor(command);
    if (!body) continue;
    if (command == BatchCommand::Start) {
      if (DeviceParamRecord* params = ParamRecordForChip(record.chipCode)) {
        if (params->serialLetterA == 0) {
          // The range was checked before this pass: every disk gets a number.
          const std::string serial = NextSerialNumber(params->StartSerial, params->SNInterval).value();
          std::memcpy(record.serialNumber, serial.data(), sizeof record.serialNumber);
          std::memcpy(params->StartSerial, serial.data(), sizeof params->StartSerial);
        }
        record.serialModeA = static_cast<uint8_t>(params->serialLetterA);
        record.serialModeB = static_cast<uint8_t>(params->serialLetterB);
      }
    }
    rows_[i].status = command == BatchCommand::LedTest ? "LED Testing" : "Start";
    Changed(static_cast<int>(i));
    toStart.emplace_back(i, std::move(body));
  }
  if (toStart.empty()) {
    g_startedCount = 0;
    return 0;
  }
  notComplete_.assign(RowCount(), false);
  planRefusals_.clear();
  for (auto& [row, body] : toStart) {
    DeviceRecord* record = g_deviceList[row].get();
    auto slot = std::make_shared<WorkerSlot>();
    workerSlots_[row] = slot;
    workers_[row] = LaunchWorker(
        [body = std::move(body), slot, send = links_.sendStatus](DeviceRecord& r) {
          // The disk's status indicator is told from here, never from the
          // window's thread: the job's start, then its result, which a
          // failure of that last command leaves as it is.
          const bool tells = TakesStatusCommand(r) && send;
          if (tells) send(STATUS_JOB_STARTS, 0, r);
          body(r);
          if (const std::optional<uint8_t> result = ResultStatusOf(r); tells && result) {
            const uint32_t errors = r.Errors();
            send(STATUS_SHOW, *result, r);
            r.errorFlags = errors;
          }
          std::unique_ptr<DeviceRecord> orphan;
          std::lock_guard lock(slot->mutex);
          slot->ended = true;
          orphan = std::move(slot->orphan);
        },
        *record);
  }
  g_startedCount = static_cast<int>(toStart.size());
  batchActive_ = true;

  if (command == BatchCommand::Start) g_runMarker = kStartRunMarker;
  g_busy = 1;
  g_running = 1;
  // Erase and Restore show every disk's bad-block totals and ask for the
  // disks to be removed, however fast the disks finish.
  if (command == BatchCommand::Erase || command == BatchCommand::Restore) g_lastStepMarker = kRemoveDevicesMarker;
  if (command == BatchCommand::Start || command == BatchCommand::ScanBlock) g_startTimeText = LocalTimeText();
  ui_.SetProgressTimer(false);
  ui_.SetProgressTimer(true);
  return g_startedCount;
}

void ConsoleCore::OnStopRunning() {
  g_stopFlag = 1;
  g_busy = 0;
  g_running = 0;
  // Commands that wait for an identification are dropped; a batch being
  // prepared starts no disk.
  waiting_.clear();
}

void ConsoleCore::OnSetting() {
  // The chooser changes the parameter records that identification reads.
  if (WaitsForIdentification([this] { OnSetting(); })) return;
  if (RefusedAsRunning()) {
    ShowMessage(kProcessIsRunning);
    return;
  }
  ClearRunCounters();
  // While the sheet edits those records, a device change waits for it to
  // close.
  WalkScope walk(*this);
  ui_.RunSetting();
}

void ConsoleCore::OnProgressTimer() {
  if (g_deviceList.empty() || !batchActive_) return;
  for (size_t i = 0; i < g_deviceList.size() && i < rows_.size(); ++i) {
    DeviceRecord& record = *g_deviceList[i];
    if (!Usable(record)) continue;
    const uint8_t state = record.GetRunState();
    if (state == RUN_DONE || state == RUN_STOPPED) {
      // Its worker still tells the disk its result.
      if (!WorkerEnded(i)) continue;
      JoinWorker(i);
      ShowDeviceResult(static_cast<int>(i), record);
      record.SetRunState(RUN_REPORTED);
      ++g_finishedCount;
    } else if (state == RUN_BUSY && workers_[i].joinable()) {
      RowView& row = rows_[i];
      row.image = IMAGE_RUNNING + g_animFrame;
      const DeviceProgress progress = record.ReadProgress();
      std::string text = PhaseText(progress.phase, progress.percent);
      if (!text.empty()) row.status = text;
      Changed(static_cast<int>(i));
    }
  }
  g_animFrame = (g_animFrame + 1) % 4;
  if (g_finishedCount == g_startedCount) EndBatch();
}

void ConsoleCore::EndBatch() {
  batchActive_ = false;
  ui_.SetProgressTimer(false);
  g_busy = 0;
  g_running = 0;
  g_stopFlag = 0;
  if (g_runMarker == kStartRunMarker) WriteLog();
  g_runMarker = 0;
  // A step that could not give a disk its plan names what did not fit.
  if (!planRefusals_.empty()) ShowMessage(WithLines(kPlanNotTaken, std::exchange(planRefusals_, {})));
  // The disks are asked out a second after the last result, the window
  // answering meanwhile.
  if (g_lastStepMarker == kRemoveDevicesMarker)
    ui_.PostAfter(1000, [] { ShowMessage("Please Remove All Devices!!!"); });
  CatchUp();  // a device change held back by the batch
}

void ConsoleCore::WriteLog() {
  std::vector<LogPort> ports;
  for (size_t i = 0; i < g_deviceList.size(); ++i)
    ports.push_back({g_deviceList[i].get(), i < notComplete_.size() && notComplete_[i]});
  logFailed_ = !WriteLogFile(logFolder_.empty() ? CurrentFolder() : logFolder_, ports, g_startTimeText, LocalTimeText());
}

void ConsoleCore::ShowDeviceResult(int rowIndex, DeviceRecord& record) {
  RowView& row = rows_[rowIndex];
  const uint32_t errors = record.Errors();
  if (record.GetRunState() == RUN_STOPPED) {
    row.image = IMAGE_ERROR;
    notComplete_[rowIndex] = errors == 0;
    if (errors) {
      row.color = kErrorColor;
    } else {
      row.status = "Not Complete";
      results_[rowIndex] = ShownResult{row.status, row.image, row.color, STATUS_NOT_COMPLETE};
    }
    Changed(rowIndex);
    return;
  }
  const DeviceParamRecord* params = ParamRecordForChip(record.chipCode);
  if (params && params->Auto == '1') WriteInfoColumns(record, row, true);
  const std::string perChip = PerChipBadBlockText(record);
  const bool showBadBlocks = g_lastStepMarker == kRemoveDevicesMarker;
  const std::string total = std::to_string(record.totalBadBlocks);
  if (errors) {
    // A row that shows an error is red, as it stays at its next redisplay.
    row.color = kErrorColor;
    row.image = IMAGE_ERROR;
    const std::string codes = FormatErrorCodes(record);
    row.status = showBadBlocks ? total + perChip + " " + codes : codes;
    if (const std::string refusal = record.PlanRefusal(); !refusal.empty())
      planRefusals_.push_back(PortRowText(rowIndex) + " " + codes + ": " + refusal);
  } else {
    row.image = IMAGE_PASSED;
    row.status = showBadBlocks ? total + perChip : "OK";
    results_[rowIndex] = ShownResult{row.status, row.image, row.color, STATUS_READY_OR_PASSED};
  }
  Changed(rowIndex);
}

void ConsoleCore::WriteInfoColumns(DeviceRecord& r, RowView& row, bool identityOnly) {
  auto set = [&](int column, auto text) {
    if (columns_.IsShown(column)) row.columns[column] = text(r);
  };
  if (!identityOnly) {
    set(COL_OP_MODE, RowOperatingModeText);
    set(COL_FLASH_ID, RowFlashText);
    set(COL_WRITE_PROTECT, WriteProtectText);
  }
  set(COL_SERIAL_NUMBER, SerialText);
  set(COL_INQUIRY, InquiryText);
  set(COL_VID_PID, VidPidText);
  set(COL_CAPACITY, CapacityText);
}

void ConsoleCore::ShowDeviceRow(DeviceRecord& record) {
  if (record.portIndex >= rows_.size()) return;
  const int rowIndex = record.portIndex;
  RowView& row = rows_[rowIndex];
  results_[rowIndex].reset();
  const std::string kept = (record.Errors() & ~0x7u) ? row.status : std::string();
  row.color = kNormalColor;
  row.status.clear();
  for (auto& column : row.columns) column.clear();
  if (record.Errors() & ~kDeviceCheckBits) {
    // A finished run's result survives a redisplay.
    row.color = kErrorColor;
    row.image = IMAGE_ERROR;
    row.status = kept;
  }
  if (!Usable(record)) {
    row.image = IMAGE_NO_DISK;
    row.status.clear();
    // A disk whose INQUIRY failed is there all the same, and no batch takes
    // it: its row says so while the others run.
    if (InquiryFailed(record)) ShowFailedCommand(record, record.Errors());
    Changed(rowIndex);
    return;
  }
  // The row shows what the port's thread told the disk: a status command
  // that failed there is in the identification's error word.
  const DiskJudgement judged = JudgeDisk(record, identifyErrors_[rowIndex], CurrentCheckSettings(), true);
  switch (judged.verdict) {
    case DiskVerdict::FailedCommand:
      // What identification did not read is not judged: the row shows that
      // failure and no check of the rest.
      ShowFailedCommand(record, identifyErrors_[rowIndex]);
      break;
    case DiskVerdict::Ready:
      row.image = IMAGE_READY;
      row.status = "Ready";
      break;
    case DiskVerdict::CheckError:
      row.color = kErrorColor;
      row.image = IMAGE_ERROR;
      row.status = judged.checks.codeText;
      break;
    default: break;
  }
  WriteInfoColumns(record, row, false);
  Changed(rowIndex);
}

void ConsoleCore::SetMaxDevices(uint8_t code) {
  if (WaitsForIdentification([this, code] { SetMaxDevices(code); })) return;
  if (RefusedAsRunning()) {
    ShowMessage(kProcessIsRunning);
    return;
  }
  WalkScope walk(*this);
  ClearRunCounters();
  if (RowCountOf(code) == RowCount() || !g_devLnkBound) return;
  bool anyPath = false;
  for (int i = 0; i < RowCount(); ++i) anyPath = anyPath || PortPath(i);
  if (anyPath)
    ShowMessage("You Must Replug All Devices Then Press Key[F3]=(Enumerate Ports) To Identify USB Port Again!!!");
  g_viewSettings.maxDevicesCode = code;
  ClearRecordLists();
  MakeRows(RowCountOf(code));
  RefreshLibrary();
  ui_.RowsRebuilt();
}

void ConsoleCore::SetColumnShown(int column, bool shown) {
  if (shown) columns_.Show(column);
  else columns_.Hide(column);
  g_viewSettings.show[column] = shown ? 1 : 0;
  // Records that workers own are not shown again (that would check them
  // and send them status commands); their new column stays empty.
  if (Busy()) {
    for (int i = 0; i < RowCount(); ++i) Changed(i);
    return;
  }
  // While disks are identified their rows are shown as each one ends; the
  // column of the others is filled from their records, with no check and no
  // status command.
  if (Identifying()) {
    for (auto& record : g_deviceList) {
      if (record->portIndex >= rows_.size()) continue;
      if (Usable(*record)) WriteInfoColumns(*record, rows_[record->portIndex], false);
      Changed(record->portIndex);
    }
    return;
  }
  WalkScope walk(*this);
  for (auto& record : g_deviceList) ShowDeviceRow(*record);
}

void ConsoleCore::OnTextSize() {
  if (WaitsForIdentification([this] { OnTextSize(); })) return;
  // During a batch the shown results stay; only the font changes.
  if (RefusedAsRunning()) {
    ShowMessage(kProcessIsRunning);
    return;
  }
  for (int i = 0; i < RowCount(); ++i) {
    rows_[i].status.clear();
    Changed(i);
  }
  OnRefresh();
}

bool ConsoleCore::WorkerEnded(size_t row) const {
  if (row >= workerSlots_.size() || !workerSlots_[row]) return true;
  std::lock_guard lock(workerSlots_[row]->mutex);
  return workerSlots_[row]->ended;
}

void ConsoleCore::JoinWorker(size_t row) {
  if (row < workers_.size() && workers_[row].joinable()) workers_[row].join();
}

void ConsoleCore::JoinAllWorkers() {
  for (size_t i = 0; i < workers_.size(); ++i) JoinWorker(i);
}

void ConsoleCore::Shutdown() {
  // Workers notice the stop flag before their next device command, and
  // identifications the cancel flag at their next readiness try; but a disk
  // that never answers holds its thread in that command, and the window must
  // close all the same. One stop wait bounds both. Real time, not the program's
  // clock: the wait ends as soon as the threads end, and a test clock would
  // skip it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(workerStopWaitMs_);
  if (links_.identifyCancel) links_.identifyCancel->store(true);
  // Their results are dropped; a thread left in a command keeps the flag set.
  const size_t identificationsLeft = identifier_.Close(deadline);
  if (links_.identifyCancel && !identificationsLeft) links_.identifyCancel->store(false);
  g_identificationsLeftAtShutdown += static_cast<int>(identificationsLeft);
  if (round_) {
    round_.reset();
    --walks_;
    ui_.IdentifyingChanged(false);
  }
  waiting_.clear();
  bool anyRunning = false;
  for (auto& worker : workers_) anyRunning = anyRunning || worker.joinable();
  if (anyRunning) g_stopFlag = 1;
  const bool allEnded = EndWorkersWithinStopWait(deadline) && identificationsLeft == 0;
  g_deviceList.clear();
  g_portList.clear();
  // A thread left in a command still calls into the library.
  if (allEnded && g_devLnkBound && links_.freeLibrary) links_.freeLibrary();
  g_devLnkBound = 0;
  batchActive_ = false;
}

bool ConsoleCore::EndWorkersWithinStopWait(std::chrono::steady_clock::time_point deadline) {
  auto ended = [](WorkerSlot& slot) {
    std::lock_guard lock(slot.mutex);
    return slot.ended;
  };
  bool allEnded = true;
  for (size_t row = 0; row < workers_.size(); ++row) {
    if (!workers_[row].joinable()) continue;
    WorkerSlot& slot = *workerSlots_[row];
    while (!ended(slot) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    bool handedOver = false;
    {
      std::lock_guard lock(slot.mutex);
      // Not ended: the record goes with its worker, which frees it at its
      // end; the lists must not free it under it.
      handedOver = !slot.ended;
      if (handedOver && row < g_deviceList.size()) slot.orphan = std::move(g_deviceList[row]);
    }
    if (!handedOver) {
      workers_[row].join();
      continue;
    }
    workers_[row].detach();
    ++g_workersLeftAtShutdown;
    allEnded = false;
  }
  return allEnded;
}

}  // namespace trevik
