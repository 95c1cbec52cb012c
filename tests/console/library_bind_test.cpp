// A device-control library that does not bind leaves every row without a
// disk: the operator is shown where it was looked for and why.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/console_links.h"
#include "devlink/devlnk_api.h"
#include "tests/support/test_support.h"

namespace trevik {
namespace {

TEST(LibraryBind, AFailedBindIsShownWithThePathAndTheReason) {
  test::CapturedOutput out;
  testing::internal::CaptureStderr();
  EXPECT_EQ(BindDevLnkLibrary("/nonexistent/libDEVLNK.so"), 0);
  const std::string told =
      "Can not load DEVLNK.dll !\n/nonexistent/libDEVLNK.so: cannot open shared object file: No such file or "
      "directory\nCopy the device-control library to /nonexistent/libDEVLNK.so.\nNo port shows a disk until it is "
      "there.";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), told + "\n");
  EXPECT_EQ(out.messages, std::vector<std::string>{told});
}

// A bind that succeeds, after one that failed, shows and writes nothing,
// keeps no reason of the failed one and leaves every entry point bound;
// freeing it unbinds them all.
TEST(LibraryBind, ABoundLibraryShowsNothing) {
  test::CapturedOutput out;
  testing::internal::CaptureStderr();
  ASSERT_EQ(BindDevLnkLibrary("/nonexistent/libDEVLNK.so"), 0);
  (void)testing::internal::GetCapturedStderr();
  out.messages.clear();
  testing::internal::CaptureStderr();
  EXPECT_EQ(BindDevLnkLibrary(TREVIK_EMULATOR_PATH), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(out.messages.empty()) << out.messages.front();
  EXPECT_EQ(DevLnkLoadFailure(), "");
  EXPECT_NE(g_devLnk.module, nullptr);
  EXPECT_TRUE(g_devLnk.Enum && g_devLnk.Refresh && g_devLnk.GetPortStatuses && g_devLnk.GetSCSICmd &&
              g_devLnk.IsHighSpeed);
  if (g_devLnk.Enum) EXPECT_GT(g_devLnk.Enum(), 0);
  FreeDevLnkLibrary();
  EXPECT_EQ(g_devLnk.module, nullptr);
  EXPECT_FALSE(g_devLnk.Enum || g_devLnk.Refresh || g_devLnk.GetPortStatuses || g_devLnk.GetSCSICmd ||
               g_devLnk.IsHighSpeed);
}

}  // namespace
}  // namespace trevik
