// Two trevik processes: the second one asks the first to come to the front
// and ends.
#include <gtest/gtest.h>

#include <QProcess>
#include <QDir>
#include <QProcessEnvironment>
#include <filesystem>
#include <fstream>

#include "app/core/view_settings.h"
#include "tests/support/test_support.h"

namespace trevik {
namespace {

TEST(SecondInstance, ExitsAndRaisesTheFirst) {
  namespace fs = std::filesystem;
  test::TempFolder runtime;
  test::TempFolder work;
  // The console runs from a folder of its own, beside the library and a
  // companion that ends at once, and reads its settings from there, not
  // from the build's bin/.
  fs::copy_file(TREVIK_PROGRAM_PATH, work.File("trevik"));
  fs::copy_file(TREVIK_EMULATOR_PATH, work.File(fs::path(TREVIK_EMULATOR_PATH).filename().string()));
  std::ofstream(work.File("vantrel")) << "#!/bin/sh\n";
  fs::permissions(work.File("vantrel"), fs::perms::owner_all);
  ASSERT_TRUE(SaveViewSettings(work.File("frm.set"), ViewSettings{}));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.path()));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.remove("TREVIK_DEBUG_LOG");
  env.remove("DISPLAY");

  QProcess first;
  first.setProcessEnvironment(env);
  first.setWorkingDirectory(QString::fromStdString(work.path()));
  first.start(QString::fromStdString(work.File("trevik")));
  ASSERT_TRUE(first.waitForStarted(5000));
  // The first copy is up once its lock file exists.
  QString lock;
  for (int i = 0; i < 200 && lock.isEmpty(); ++i) {
    QProcess::execute("sleep", {"0.05"});
    for (const auto& name : QDir(QString::fromStdString(runtime.path())).entryList({"*.lock"})) lock = name;
  }
  ASSERT_FALSE(lock.isEmpty());
  QProcess::execute("sleep", {"0.5"});

  QProcess second;
  second.setProcessEnvironment(env);
  second.setWorkingDirectory(QString::fromStdString(work.path()));
  second.start(QString::fromStdString(work.File("trevik")));
  ASSERT_TRUE(second.waitForFinished(10000));
  EXPECT_EQ(second.exitCode(), 0);
  // The operator who started it is told why no window appears.
  EXPECT_TRUE(second.readAllStandardError().contains(
      "Trevik is already running in this session; it was asked to come to the front.\n"));

  bool raised = false;
  for (int i = 0; i < 100 && !raised; ++i) {
    first.waitForReadyRead(100);
    raised = first.readAllStandardError().contains("a second copy asked for the window") || raised;
  }
  EXPECT_TRUE(raised);
  first.kill();
  first.waitForFinished(5000);
}

}  // namespace
}  // namespace trevik
