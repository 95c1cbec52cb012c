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
      "Can not load DEVLNK.dll ! (/nonexistent/libDEVLNK.so: cannot open shared object file: No such file or "
      "directory)";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), told + "\n");
  EXPECT_EQ(out.messages, std::vector<std::string>{told});
}

TEST(LibraryBind, ABoundLibraryShowsNothing) {
  test::CapturedOutput out;
  EXPECT_EQ(BindDevLnkLibrary(TREVIK_EMULATOR_PATH), 1);
  FreeDevLnkLibrary();
  EXPECT_TRUE(out.messages.empty());
}

}  // namespace
}  // namespace trevik
