// Every writer of a file the programs rewrite ("Log.txt", "frm.set", a
// parameter file, a desktop launcher, an emulated disk's flash file), with
// the name a link to a device node, a pipe or a folder made in a temporary
// folder: the node stays what it was, a device or a read pipe takes the
// data, and whatever cannot take them is named with the reason.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "app/core/log_file.h"
#include "app/core/view_settings.h"
#include "params/eep/eep_file.h"
#include "params/eep/param_families.h"
#include "settings/model/desktop_shortcut.h"
#include "shared/platform/atomic_file.h"
#include "shared/platform/message_sink.h"
#include "tests/support/pipe_watchdog.h"
#include "tests/support/test_support.h"

namespace trevik {
namespace {

using test::CapturedOutput;
using test::TempFolder;

// A writer and the name it writes in `folder`; true when it wrote.
struct Writer {
  const char* name;
  const char* file;
  std::function<bool(const std::string& folder)> write;
};

DeviceParamRecord ZeroRecord() {
  DeviceParamRecord record;
  std::memset(&record, 0, sizeof record);
  return record;
}

const Writer kWriters[] = {
    {"LogFile", "Log.txt", [](const std::string& folder) { return WriteLogFile(folder, {}, "10:00", "10:01") == 1; }},
    {"ViewSettings", "frm.set",
     [](const std::string& folder) {
       // The window names a failure as "PATH: REASON" in its own words.
       const std::string path = folder + "/frm.set";
       const WriteFileResult written = WriteViewSettings(path, ViewSettings{});
       if (written.kind != WriteFileResult::kOk) ShowMessage(path + ": " + WriteFailureReason(written));
       return written.kind == WriteFileResult::kOk;
     }},
    {"ParameterFile", "saved.eep",
     [](const std::string& folder) {
       std::string path = folder + "/saved.eep";
       return WriteEepFile(path, ZeroRecord(), EEP_CODE_426);
     }},
    {"DesktopShortcut", "Line 1.desktop",
     [](const std::string& folder) {
       return settings::CreateDesktopShortcut(folder, "Line 1", "first line", "/opt/trevik/trevik",
                                              "/opt/trevik/line1.eep");
     }},
};

void PrintTo(const Writer& writer, std::ostream* os) { *os << writer.name; }

mode_t KindAt(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

class FileWriters : public ::testing::TestWithParam<Writer> {
 protected:
  // The writer's name in the folder links to `node`, made in the folder.
  std::string LinkTo(const std::string& node) {
    const std::string link = folder_.File(GetParam().file);
    std::filesystem::create_symlink(node, link);
    return link;
  }
  TempFolder folder_;
  CapturedOutput out_;
};

// A link to a null device of our own: the data go into the device, which
// stays a device (a rename would have put a regular file in its place).
TEST_P(FileWriters, ALinkToADeviceWritesIntoTheDevice) {
  const std::string node = folder_.File("null-device");
  if (::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
    GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
  LinkTo(node);
  struct stat before {};
  ASSERT_EQ(::stat(node.c_str(), &before), 0);
  EXPECT_TRUE(GetParam().write(folder_.path()));
  EXPECT_EQ(KindAt(node), S_IFCHR);
  struct stat st {};
  ASSERT_EQ(::stat(node.c_str(), &st), 0);
  EXPECT_EQ(st.st_rdev, ::makedev(1, 3));
  EXPECT_EQ(st.st_mode, before.st_mode);  // no permissions set on it either
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()), {}), 2);  // no temporary left
}

// A link to a pipe that a program reads: the text goes down the pipe.
TEST_P(FileWriters, ALinkToAReadPipeSendsTheTextDownIt) {
  const std::string node = folder_.File("pipe");
  ASSERT_TRUE(test::MakePipe(node));
  LinkTo(node);
  const int reader = ::open(node.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_TRUE(GetParam().write(folder_.path()));
  char buffer[8192];
  EXPECT_GT(::read(reader, buffer, sizeof buffer), 0);
  ::close(reader);
  EXPECT_EQ(KindAt(node), S_IFIFO);
}

// A reader that leaves the pipe mid-write: the write fails by name and the
// program goes on.
TEST_P(FileWriters, APipeWhoseReaderLeavesMidWriteIsAFailureNotAnEnd) {
  const std::string node = folder_.File("pipe");
  ASSERT_TRUE(test::MakePipe(node));
  const std::string link = LinkTo(node);
  int reader = ::open(node.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  SetWriteCallForTesting([&](int fd, const void* data, size_t size) -> long {
    if (reader >= 0) ::close(reader);
    reader = -1;
    return ::write(fd, data, size);
  });
  EXPECT_FALSE(GetParam().write(folder_.path()));
  SetWriteCallForTesting({});
  ASSERT_EQ(out_.messages.size(), 1u);
  EXPECT_NE(out_.messages[0].find(link + ": Broken pipe"), std::string::npos) << out_.messages[0];
  EXPECT_EQ(KindAt(node), S_IFIFO);
}

// A pipe that nothing reads, and a folder: nothing is written, nothing is
// waited for, and the message names the path and the reason.
TEST_P(FileWriters, APipeNothingReadsAndAFolderAreRefusedByName) {
  const struct {
    const char* node;
    const char* reason;
  } cases[] = {{"pipe", "a pipe that no program reads"}, {"folder", "a folder, not a file"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.node);
    TempFolder folder;
    const std::string node = folder.File(c.node);
    if (std::string(c.node) == "pipe")
      ASSERT_TRUE(test::MakePipe(node));
    else
      std::filesystem::create_directory(node);
    const std::string link = folder.File(GetParam().file);
    std::filesystem::create_symlink(node, link);
    out_.messages.clear();
    bool wrote = true;
    EXPECT_TRUE(test::EndsWithoutWaitingOnPipe(node, [&] { wrote = GetParam().write(folder.path()); }));
    EXPECT_FALSE(wrote);
    ASSERT_EQ(out_.messages.size(), 1u);
    EXPECT_NE(out_.messages[0].find(link + ": " + c.reason), std::string::npos) << out_.messages[0];
    EXPECT_EQ(KindAt(node), std::string(c.node) == "pipe" ? S_IFIFO : S_IFDIR);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
  }
}

// A link to nothing: the file it names is made, and the link stays.
TEST_P(FileWriters, ALinkToNothingMakesTheFileItNames) {
  const std::string target = folder_.File("made-here");
  const std::string link = LinkTo(target);
  EXPECT_TRUE(GetParam().write(folder_.path()));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(KindAt(target), S_IFREG);
}

INSTANTIATE_TEST_SUITE_P(Each, FileWriters, ::testing::ValuesIn(kWriters),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trevik
