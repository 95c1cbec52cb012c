#pragma once
// A scripted stand-in for the device link and the worker bodies, so the
// console core's commands, tick and rescans run deterministically.
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/console_core.h"
#include "devlink/devlnk_api.h"

namespace trevik::test {

// A disk as identification reports it.
struct FakeDisk {
  uint8_t chipCode = 0x12;
  uint16_t flashType = 0x24;
  uint8_t writeProtect = 0;
  uint32_t capacity = 250000;
  uint32_t errorsAfterIdentify = 0;
};

struct FakeRig {
  std::array<std::string, 16> paths;  // "" = empty port
  std::array<FakeDisk, 16> disks;
  std::array<int, 16> identified{};
  std::vector<std::array<int, 3>> statusLog;  // port, sub, value
  // Worker behaviour: the phase it reports, the errors it ends with, and
  // whether it holds until released.
  std::array<uint8_t, 16> workerPhase{};
  std::array<uint32_t, 16> workerErrors{};
  std::atomic<bool> release{true};
  std::atomic<int> bodiesRun{0};
  std::string lastBody;
  std::mutex mutex;

  void Plug(int port, const std::string& path, FakeDisk disk = {}) {
    paths[port] = path;
    disks[port] = disk;
  }
  void Unplug(int port) { paths[port].clear(); }
  std::vector<std::array<int, 3>> StatusOf(int port) const {
    std::vector<std::array<int, 3>> out;
    for (auto& entry : statusLog)
      if (entry[0] == port) out.push_back(entry);
    return out;
  }

  ConsoleLinks Links();
  static FakeRig* current;
};

class FakeUi : public ConsoleUi {
 public:
  void RowChanged(int) override { ++rowChanges; }
  void RowsRebuilt() override { ++rebuilds; }
  void SetProgressTimer(bool running) override { timer = running; }
  bool Confirm(std::string_view question) override {
    questions.emplace_back(question);
    return confirm;
  }
  bool RunRestoreMode() override {
    ++restoreDialogs;
    if (restoreChoice) g_restoreMode = restoreChoice;
    return restoreChoice != 0;
  }
  int rowChanges = 0, rebuilds = 0, restoreDialogs = 0;
  bool timer = false, confirm = true;
  uint8_t restoreChoice = kRestoreNormal;
  std::vector<std::string> questions;
};

}  // namespace trevik::test
