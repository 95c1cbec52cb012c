#pragma once
// A scripted stand-in for the device link and the worker bodies, so the
// console core's commands, tick and rescans run deterministically.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/console_core.h"
#include "devlink/devlnk_api.h"
#include "tests/support/gate.h"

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
  // The status commands so far, while workers may still send theirs.
  size_t StatusCount() {
    std::lock_guard lock(mutex);
    return statusLog.size();
  }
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
    if (whileDialogOpen) whileDialogOpen();
    return confirm;
  }
  bool RunRestoreMode() override {
    ++restoreDialogs;
    if (whileDialogOpen) whileDialogOpen();
    if (restoreChoice) g_restoreMode = restoreChoice;
    return restoreChoice != 0;
  }
  void RunSetting() override {
    ++settingSheets;
    if (whileDialogOpen) whileDialogOpen();
  }
  void LibraryBound() override { ++librariesBound; }

  // With `eventLoop`, the core identifies on threads and posts each result
  // here, as to the window's event loop; RunPosted runs what was posted.
  bool RunsEventLoop() const override { return eventLoop; }
  void Post(std::function<void()> task) override {
    std::lock_guard lock(postMutex_);
    posted_.push_back(std::move(task));
    postedCv_.notify_all();
  }
  // Runs the tasks posted so far; the number run.
  int RunPosted() {
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard lock(postMutex_);
      tasks.swap(posted_);
    }
    for (auto& task : tasks) task();
    return static_cast<int>(tasks.size());
  }
  // Waits (at most `limit`) until a task is posted, then runs the posted
  // ones; false when none came.
  bool RunNextPosted(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    {
      std::unique_lock lock(postMutex_);
      if (!postedCv_.wait_for(lock, limit, [this] { return !posted_.empty(); })) return false;
    }
    RunPosted();
    return true;
  }
  // The event loop until the core identifies nothing any more.
  void Settle(ConsoleCore& core) {
    while (core.Identifying())
      if (!RunNextPosted()) {
        ADD_FAILURE() << "no identification result came";
        return;
      }
  }

  // Runs while a question, the restore-mode dialog or the settings sheet is
  // open (its event loop lets device changes through).
  std::function<void()> whileDialogOpen;
  int rowChanges = 0, rebuilds = 0, restoreDialogs = 0, librariesBound = 0, settingSheets = 0;
  bool timer = false, confirm = true, eventLoop = false;
  uint8_t restoreChoice = kRestoreNormal;
  std::vector<std::string> questions;

 private:
  std::mutex postMutex_;
  std::condition_variable postedCv_;
  std::deque<std::function<void()>> posted_;
};


}  // namespace trevik::test
