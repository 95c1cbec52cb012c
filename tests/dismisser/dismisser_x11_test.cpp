// Vantrel against real dialogs on an X server the test has to itself: only
// modal dialogs with a warning title are pressed; "/q" ends the running
// copy, other arguments do not.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "dismisser/core/window_system.h"
#include "tests/support/test_support.h"

namespace trevik {
namespace {

using namespace std::chrono_literals;

class DismisserX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display to run on";
    std::string error;
    for (int attempt = 0; attempt < 20 && !windows_; ++attempt) {
      windows_ = OpenWindowSystem(error);
      if (!windows_) std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(windows_) << error;
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime_.path()));
    env_.insert("TMPDIR", QString::fromStdString(runtime_.path()));
    env_.insert("QT_QPA_PLATFORM", "xcb");
    // Qt's X11 keyboard library reads its strings past their end with
    // strndup, which the strict string checks of a sanitizer build report;
    // the programs under test run without those checks.
    QString sanitizer = env_.value("ASAN_OPTIONS");
    if (!sanitizer.isEmpty())
      env_.insert("ASAN_OPTIONS", sanitizer.replace("strict_string_checks=1", "strict_string_checks=0"));
  }
  void TearDown() override {
    for (auto& process : processes_) {
      process->kill();
      process->waitForFinished(5000);
    }
  }

  QProcess& Start(const QString& program, const QStringList& arguments) {
    auto& process = processes_.emplace_back(std::make_unique<QProcess>());
    process->setProcessEnvironment(env_);
    process->start(program, arguments);
    EXPECT_TRUE(process->waitForStarted(5000));
    return *process;
  }
  QProcess& Dialog(const char* title, const char* modality) {
    return Start(TREVIK_DIALOG_FIXTURE, {QString::fromUtf8(title), modality});
  }
  QProcess& Vantrel(const QStringList& arguments = {}) { return Start(TREVIK_VANTREL_PATH, arguments); }

  // Waits until `count` viewable windows are on the display.
  bool WaitForWindows(size_t count) {
    for (auto deadline = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < deadline;) {
      if (windows_->TopLevelWindows().size() >= count) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  // Waits until the running copy of Vantrel listens.
  void WaitForVantrel() {
    for (int i = 0; i < 400 && !std::filesystem::exists(runtime_.path() + "/Vantrel-{5B0C2E91-7A3D-4F10-8C6E-2D9A41B7E305}"); ++i)
      std::this_thread::sleep_for(25ms);
  }

  std::unique_ptr<WindowSystem> windows_;
  test::TempFolder runtime_;
  QProcessEnvironment env_;
  std::vector<std::unique_ptr<QProcess>> processes_;
};

TEST_F(DismisserX11, PressesOnlyModalDialogsWithAWarningTitle) {
  QProcess& english = Dialog("Unsafe Removal of Device", "modal");
  QProcess& lowerCase = Dialog("unsafe removal of device", "modal");
  QProcess& chinese = Dialog("不安全的设备删除", "modal");
  QProcess& modeless = Dialog("Unsafe Removal of Device", "modeless");
  QProcess& otherTitle = Dialog("Unsafe Removal of Devices", "modal");
  ASSERT_TRUE(WaitForWindows(5));

  Vantrel();
  for (QProcess* pressed : {&english, &lowerCase, &chinese}) {
    ASSERT_TRUE(pressed->waitForFinished(20000)) << "a warning box was left open";
    EXPECT_EQ(pressed->exitCode(), 0);
    EXPECT_TRUE(pressed->readAllStandardOutput().contains("accepted"));
  }
  // Ten more looks at the desktop leave the other two alone.
  EXPECT_FALSE(modeless.waitForFinished(1000)) << "a modeless dialog was pressed";
  EXPECT_FALSE(otherTitle.waitForFinished(100)) << "a dialog with another title was pressed";
}

TEST_F(DismisserX11, SlashQEndsTheRunningCopyOtherArgumentsDoNot) {
  QProcess& running = Vantrel();
  WaitForVantrel();

  QProcess& other = Vantrel({"/x"});
  ASSERT_TRUE(other.waitForFinished(10000));
  EXPECT_EQ(other.exitCode(), 0);
  QProcess& plain = Vantrel();
  ASSERT_TRUE(plain.waitForFinished(10000));
  EXPECT_FALSE(running.waitForFinished(500));

  QProcess& quit = Vantrel({"/Quit"});
  ASSERT_TRUE(quit.waitForFinished(10000));
  EXPECT_TRUE(running.waitForFinished(10000));
  EXPECT_EQ(running.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(running.exitCode(), 0);
}

TEST_F(DismisserX11, QuitWithNoCopyRunningStartsNone) {
  QProcess& quit = Vantrel({"/q"});
  ASSERT_TRUE(quit.waitForFinished(10000));
  EXPECT_EQ(quit.exitCode(), 0);
}

TEST_F(DismisserX11, WithoutADisplayItEndsAtOnceSayingWhy) {
  env_.remove("DISPLAY");
  env_.remove("WAYLAND_DISPLAY");
  QProcess& vantrel = Vantrel();
  ASSERT_TRUE(vantrel.waitForFinished(10000));
  EXPECT_EQ(vantrel.exitCode(), 1);
  EXPECT_TRUE(vantrel.readAllStandardError().contains("no X display"));
}

}  // namespace
}  // namespace trevik
