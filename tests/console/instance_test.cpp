#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "shared/instance/os_build.h"
#include "shared/instance/single_instance.h"
#include "shared/instance/unique_name.h"
#include "tests/support/test_support.h"

namespace trevik {
namespace {

constexpr const char* kBase = "KorvanName-{5B0C2E91-7A3D-4F10-8C6E-2D9A41B7E305}";

TEST(UniqueName, NoOptionsGivesTheBase) { EXPECT_EQ(BuildUniqueObjectName(kBase, 0), kBase); }

TEST(UniqueName, PartsFollowInTheirOrderAndNeverOverflow) {
  setenv("USERDOMAIN", "PLANT", 1);
  std::string name = BuildUniqueObjectName("base", UNIQUE_TO_USER | UNIQUE_TO_SESSION);
  // The session part ("-" and 16 hex digits) comes before the user part.
  EXPECT_EQ(name.substr(0, 5), "base-");
  EXPECT_EQ(name.substr(21, 7), "-PLANT-");
  std::string longBase(255, 'x');
  EXPECT_LE(BuildUniqueObjectName(longBase, 7).size(), 259u);
  EXPECT_EQ(BuildUniqueObjectName(std::string(300, 'y'), 0).size(), 259u);
}

// Both copies are child processes: the first call of a process is the one
// that tests, so the test holds however often it runs in one process.
TEST(SingleInstance, SecondCopySeesTheFirstAndLaterCallsAreZero) {
  test::TempFolder runtime;
  setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  int ready[2], release[2], answers[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  ASSERT_EQ(pipe(answers), 0);
  pid_t first = fork();
  if (first == 0) {
    // The first copy takes the name and holds it until told to end.
    char byte = IsAnotherInstanceRunning("trevik-test-instance", 0) == 0 ? 'y' : 'n';
    (void)!write(ready[1], &byte, 1);
    (void)!read(release[0], &byte, 1);
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  EXPECT_EQ(byte, 'y');
  pid_t second = fork();
  if (second == 0) {
    const char calls[2] = {static_cast<char>('0' + IsAnotherInstanceRunning("trevik-test-instance", 0)),
                           static_cast<char>('0' + IsAnotherInstanceRunning("trevik-test-instance", 0))};
    (void)!write(answers[1], calls, 2);
    _exit(0);
  }
  char calls[3] = {};
  ASSERT_EQ(read(answers[0], calls, 2), 2);
  EXPECT_STREQ(calls, "10");  // the first copy is seen; later calls do nothing
  (void)!write(release[1], "x", 1);
  waitpid(second, nullptr, 0);
  waitpid(first, nullptr, 0);
  for (int fd : {ready[0], ready[1], release[0], release[1], answers[0], answers[1]}) close(fd);
}

TEST(OsBuild, SettingWithDefault) {
  unsetenv("TREVIK_OS_BUILD");
  EXPECT_EQ(GetOSBuildNumber(), 2600u);
  setenv("TREVIK_OS_BUILD", "2195", 1);
  EXPECT_EQ(GetOSBuildNumber(), 2195u);
  setenv("TREVIK_OS_BUILD", "21x", 1);
  EXPECT_EQ(GetOSBuildNumber(), 2600u);
  unsetenv("TREVIK_OS_BUILD");
}

}  // namespace
}  // namespace trevik
