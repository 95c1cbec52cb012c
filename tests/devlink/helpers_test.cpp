#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "devlink/alloc_buffer.h"
#include "devlink/dump_hex.h"
#include "devlink/spin_lock.h"
#include "tests/support/test_support.h"

// The death tests ask for more memory than any machine has, on purpose:
// under the sanitizers such a request returns null like the plain allocator
// instead of ending the process with a report.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }

namespace trevik {
namespace {

TEST(SpinLock, ReentrantForItsOwner) {
  test::CapturedOutput quiet;
  CSpinLock lock;
  lock.Lock();
  lock.Lock();
  EXPECT_EQ(lock.Count(), 2u);

  std::atomic<bool> taken{false};
  auto tryFromOtherThread = [&] {
    std::thread other([&] { taken = lock.TryLock(CurrentThreadId()); });
    other.join();
  };
  lock.Unlock();
  tryFromOtherThread();
  EXPECT_FALSE(taken);  // still held once
  lock.Unlock();
  tryFromOtherThread();
  EXPECT_TRUE(taken);
}

TEST(SpinLock, UnlockByAnotherThreadChangesNothing) {
  CSpinLock lock;
  lock.Lock();
  uint32_t owner = lock.Owner();
  std::thread other([&] { lock.Unlock(); });
  other.join();
  EXPECT_EQ(lock.Owner(), owner);
  EXPECT_EQ(lock.Count(), 1u);
  lock.Unlock();
  EXPECT_EQ(lock.Owner(), 0u);
}

TEST(SpinLock, WaiterGetsTheLockAfterRelease) {
  test::CapturedOutput quiet;  // the 50 ms retries are instant
  CSpinLock lock;
  lock.Lock();
  std::atomic<bool> got{false};
  std::thread waiter([&] {
    CSpinLockGuard guard(&lock);
    got = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(got);
  lock.Unlock();
  waiter.join();
  EXPECT_TRUE(got);
  EXPECT_EQ(lock.Owner(), 0u);
}

TEST(DumpHex, ExactText) {
  test::CapturedOutput captured;
  unsigned char data[32];
  for (int i = 0; i < 32; ++i) data[i] = static_cast<unsigned char>(0x60 + i);
  data[31] = 0x7F;
  DumpHex(data, sizeof data);
  const std::string expected =
      "      00 01 02 03 04 05 06 07  08 09 0A 0B 0C 0D 0E 0F   0123456789ABCDEF\n"
      "      -------------------------------------------------------------------\n"
      " 000  60 61 62 63 64 65 66 67  68 69 6A 6B 6C 6D 6E 6F   `abcdefghijklmno"
      " 010  70 71 72 73 74 75 76 77  78 79 7A 7B 7C 7D 7E 7F   pqrstuvwxyz{|}~."
      "\n\n";
  EXPECT_EQ(captured.debug, expected);
}

// The message goes to the standard output; the child sends that to the
// standard error, where the death test reads it.
TEST(AllocBufferDeathTest, ExitsWithCodeOneWhenMemoryRunsOut) {
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        volatile size_t huge = ~size_t{0} / 2;
        AllocBuffer(huge, 4);
      },
      ::testing::ExitedWithCode(1), "Memory allocation error\\.  Terminating program\n");
}

TEST(AllocBufferDeathTest, ASizeThatWrapsAroundWithTheAlignmentRunsOut) {
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        volatile size_t wrapping = ~size_t{0} - 1;
        AllocBuffer(wrapping, 4);
      },
      ::testing::ExitedWithCode(1), "Memory allocation error");
}

TEST(AllocBuffer, ReturnsUsableMemory) {
  void* p = AllocBuffer(64, 4);
  ASSERT_NE(p, nullptr);
  std::free(p);
}

}  // namespace
}  // namespace trevik
