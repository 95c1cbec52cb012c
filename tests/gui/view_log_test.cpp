// "View Log" opens Log.txt of the current folder with the desktop's handler
// (xdg-open), and tells each failure with the file and the reason.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/trevik_view.h"
#include "tests/gui/window_fixture.h"

namespace trevik {
namespace {

class ViewLogTest : public test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    const char* path = std::getenv("PATH");
    savedPath_ = path ? path : "";
    setenv("PATH", bin_.path().c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", savedPath_.c_str(), 1);
    WindowFixture::TearDown();
  }
  // Written aside and renamed into place, so an opener still running from
  // an earlier call reads its own script to the end.
  void FakeOpener(const std::string& interpreter) {
    const std::string opener = bin_.File("xdg-open"), written = bin_.File("xdg-open.new");
    std::ofstream(written) << "#!" << interpreter << "\necho \"$*\" > \"" << bin_.File("opened") << "\"\n";
    std::filesystem::permissions(written, std::filesystem::perms::owner_all);
    std::filesystem::rename(written, opener);
  }
  std::string LastMessage() const { return output_.messages.empty() ? "" : output_.messages.back(); }

  test::TempFolder bin_;
  std::string savedPath_;
};

TEST_F(ViewLogTest, OpensTheLogOrTellsWhyNot) {
  CTrevikView view(DefaultConsoleLinks());
  view.OnViewLog();
  EXPECT_EQ(LastMessage(), "Can't find notepad!!\n" + work_.File("Log.txt") +
                               ": xdg-open, which opens it with the desktop's program for text files, is not on the "
                               "PATH (scripts/setup installs it)");

  FakeOpener("/bin/sh");
  view.OnViewLog();
  EXPECT_EQ(LastMessage(), "Can't find Log.txt!!\n" + work_.File("Log.txt") + ": no such file");

  std::ofstream(work_.File("Log.txt")) << "log";
  output_.messages.clear();
  view.OnViewLog();
  EXPECT_TRUE(output_.messages.empty());
  const QString opened = QString::fromStdString(bin_.File("opened"));
  for (int i = 0; i < 500 && QFileInfo(opened).size() == 0; ++i) QTest::qWait(10);
  QFile file(opened);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll().trimmed(), QByteArray::fromStdString(work_.File("Log.txt")));

  // A handler that starts but cannot open the file (no program for text
  // files): told when it ends, with the file and the reason.
  const std::string failed = "Open file failed!!\n" + work_.File("Log.txt") + ": ";
  FakeOpener("/bin/sh\nexit 3");
  output_.messages.clear();
  view.OnViewLog();
  for (int i = 0; i < 500 && output_.messages.empty(); ++i) QTest::qWait(10);
  EXPECT_EQ(LastMessage(),
            failed + "xdg-open found no program that opens text files (scripts/setup installs one) (exit status 3)");

  FakeOpener("/nonexistent/interpreter");
  view.OnViewLog();
  EXPECT_EQ(LastMessage().rfind(failed + "xdg-open did not start: ", 0), 0u) << LastMessage();
}

}  // namespace
}  // namespace trevik
