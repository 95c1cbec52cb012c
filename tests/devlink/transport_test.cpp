/*
 * Loads the fake device-control library through LoadDevLnkLibrary and reads its exported globals
 * with dlsym. This shows exactly which command block SendScsiCommand passed on for a given
 * ScsiRequest and DeviceRecord. The fixture binds the library before each test and frees it
 * afterwards. The binder tests check the failure text that is printed and kept by
 * DevLnkLoadFailure, and that a failed bind leaves g_devLnk empty.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "devlink/device_record.h"
#include "devlink/devlnk_api.h"
#include "tests/support/test_support.h"

namespace trevik {
namespace {

// These point into the loaded library's globals and stay valid only until TearDown frees it.
struct FakeLibrary {
  ScsiCommandBlock* lastBlock;
  int* lastPort;
  int* lastThird;
  int* nextResult;
};

class TransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A return of 1 means the library bound; g_devLnk.module is then the handle that the lookups
    // below use.
    ASSERT_EQ(LoadDevLnkLibrary(FAKE_DEVLNK_FULL), 1);
    fake_.lastBlock = static_cast<ScsiCommandBlock*>(dlsym(g_devLnk.module, "g_lastBlock"));
    fake_.lastPort = static_cast<int*>(dlsym(g_devLnk.module, "g_lastPort"));
    fake_.lastThird = static_cast<int*>(dlsym(g_devLnk.module, "g_lastThirdArgument"));
    fake_.nextResult = static_cast<int*>(dlsym(g_devLnk.module, "g_nextResult"));
    ASSERT_TRUE(fake_.lastBlock && fake_.nextResult);
    *fake_.nextResult = 0;
    // Port 5 is the value the read test expects the fake to receive as its port argument.
    record_.Clear(5);
  }
  void TearDown() override { FreeDevLnkLibrary(); }

  FakeLibrary fake_{};
  DeviceRecord record_;
};

// The request's fields map onto the block. The third argument is 1; Length, Lun and TimeOutValue
// are 0; and the CDB bytes past cdbLength are zero.
TEST_F(TransportTest, ReadCommandFillsBlockAndPassesPortAndOne) {
  uint8_t buffer[512] = {};
  ScsiRequest request;
  request.cdb[0] = 0x28;
  request.cdb[8] = 1;
  request.cdbLength = 10;
  request.dataIn = 1;
  request.buffer = buffer;
  request.length = sizeof buffer;
  ASSERT_TRUE(SendScsiCommand(request, &record_));

  const ScsiCommandBlock& b = *fake_.lastBlock;
  EXPECT_EQ(*fake_.lastPort, 5);
  EXPECT_EQ(*fake_.lastThird, 1);
  EXPECT_EQ(b.Length, 0);
  EXPECT_EQ(b.Lun, 0);
  EXPECT_EQ(b.CdbLength, 10);
  EXPECT_EQ(b.DataIn, 1);
  EXPECT_EQ(b.DataTransferLength, 512u);
  EXPECT_EQ(b.TimeOutValue, 0u);
  EXPECT_EQ(b.DataBuffer, buffer);
  EXPECT_EQ(b.Cdb[0], 0x28);
  EXPECT_EQ(b.Cdb[8], 1);
  for (int i = 10; i < 16; ++i) EXPECT_EQ(b.Cdb[i], 0) << i;
  EXPECT_EQ(buffer[0], 0xA5);  // the data arrived in the caller's buffer
  EXPECT_EQ(record_.Errors(), 0u);
}

TEST_F(TransportTest, WriteAndNoDataCommands) {
  uint8_t buffer[16] = {};
  ScsiRequest write;
  write.cdbLength = 6;
  write.dataIn = 0;
  write.buffer = buffer;
  write.length = 16;
  ASSERT_TRUE(SendScsiCommand(write, &record_));
  EXPECT_EQ(fake_.lastBlock->DataIn, 0);
  EXPECT_EQ(fake_.lastBlock->CdbLength, 6);

  // A default request carries length 0 and a null buffer.
  ScsiRequest noData;  // without data: length 0, null buffer
  ASSERT_TRUE(SendScsiCommand(noData, &record_));
  EXPECT_EQ(fake_.lastBlock->DataTransferLength, 0u);
  EXPECT_EQ(fake_.lastBlock->DataBuffer, nullptr);

  // A buffer is passed on even when its length is 0.
  ScsiRequest bufferWithoutLength;  // passed through as given
  bufferWithoutLength.buffer = buffer;
  ASSERT_TRUE(SendScsiCommand(bufferWithoutLength, &record_));
  EXPECT_EQ(fake_.lastBlock->DataTransferLength, 0u);
  EXPECT_EQ(fake_.lastBlock->DataBuffer, buffer);
}

// A nonzero result makes the send fail and adds DEVERR_COMMAND to the errors already set, while
// the phase and percent stay as they were.
TEST_F(TransportTest, FailureAddsCommandBitOnly) {
  record_.AddError(DEVERR_RESERVE_EXCEEDED);
  record_.SetPhase(PHASE_STRESS, 40);
  *fake_.nextResult = 7;
  ScsiRequest request;
  EXPECT_FALSE(SendScsiCommand(request, &record_));
  EXPECT_EQ(record_.Errors(), uint32_t{DEVERR_RESERVE_EXCEEDED | DEVERR_COMMAND});
  EXPECT_EQ(record_.phase.load(), PHASE_STRESS);
  EXPECT_EQ(record_.percent.load(), 40u);
}

TEST_F(TransportTest, ResultOnlyFailureSetsNoBit) {
  *fake_.nextResult = 1;
  ScsiRequest request;
  // With ResultOnly, the failure is reported only by the return value.
  EXPECT_FALSE(SendScsiCommand(request, &record_, OnFailure::ResultOnly));
  EXPECT_EQ(record_.Errors(), 0u);
}

// A failed bind is told on the standard error stream, a line with the
// library's path and what is wrong with it.
TEST(BinderTest, LibraryMissingAnExportIsReleased) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(LoadDevLnkLibrary(FAKE_DEVLNK_MISSING), 0);
  const std::string told = std::string("Get DEVLNK.dll API error! (") + FAKE_DEVLNK_MISSING + " has no DEVLNK_IsHighSpeed)";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), told + "\n");
  EXPECT_EQ(DevLnkLoadFailure(), told);
  // A failed bind clears both the handle and every function pointer.
  EXPECT_EQ(g_devLnk.module, nullptr);
  EXPECT_EQ(g_devLnk.Enum, nullptr);
  EXPECT_EQ(g_devLnk.GetSCSICmd, nullptr);
}

TEST(BinderTest, MissingLibrary) {
  struct Case {
    const char* name;
    std::string path;
    const char* reason;
  };
  test::TempFolder folder;
  // The file exists but is not a library, so the loader fails with a reason whose wording varies.
  std::ofstream(folder.File("libDEVLNK.so")) << "not a library";
  const Case cases[] = {
      {"missing", "/nonexistent/libDEVLNK.so", "cannot open shared object file: No such file or directory"},
      {"no library", folder.File("libDEVLNK.so"), nullptr},  // the loader's words for it vary
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadDevLnkLibrary(c.path.c_str()), 0);
    const std::string told = DevLnkLoadFailure();
    const std::string where =
        "\nCopy the device-control library to " + c.path + ".\nNo port shows a disk until it is there.";
    if (c.reason) {
      EXPECT_EQ(told, "Can not load DEVLNK.dll !\n" + c.path + ": " + c.reason + where);
    } else {
      EXPECT_EQ(told.rfind("Can not load DEVLNK.dll !\n" + c.path + ": ", 0), 0u) << told;
      // The fixed text around the reason is 28 characters plus the path and the hint. Requiring
      // more than path + 30 + hint means the reason has at least 3 characters.
      EXPECT_GT(told.size(), c.path.size() + 30 + where.size()) << told;
      EXPECT_TRUE(told.ends_with(where)) << told;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), told + "\n");
    // Nothing of the failure goes to the standard output.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(g_devLnk.module, nullptr);
  }
  ASSERT_EQ(LoadDevLnkLibrary(FAKE_DEVLNK_FULL), 1);
  // A successful bind clears the failure text from the earlier attempts.
  EXPECT_EQ(DevLnkLoadFailure(), "");
  FreeDevLnkLibrary();
}

TEST(BinderTest, UnboundLibraryFailsCommands) {
  DeviceRecord record;
  ScsiRequest request;
  // With no library bound, the send fails and marks the record with DEVERR_COMMAND.
  EXPECT_FALSE(SendScsiCommand(request, &record));
  EXPECT_EQ(record.Errors(), uint32_t{DEVERR_COMMAND});
}

}  // namespace
}  // namespace trevik
