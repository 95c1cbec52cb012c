// An X server of a test's own ends with the test's process however that
// ends: a server never destroyed (the small-screen sheets keep theirs for
// the process's life), a crash, or the kill of a test out of time.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/dismisser/x_desktop.h"
#include "tests/support/test_support.h"

namespace trevik::test {
namespace {

enum class Ending { kExitWithoutDestructors, kAbort, kKilled };

struct EndingCase {
  Ending ending;
  const char* name;
};

std::string Name(const EndingCase& c) { return c.name; }
void PrintTo(const EndingCase& c, std::ostream* out) { *out << c.name; }

class XServerEnd : public ::testing::TestWithParam<EndingCase> {};

TEST_P(XServerEnd, TheServerAndItsWindowManagerEndWithTheProcess) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The test's process: a server it never ends itself.
    close(fds[0]);
    auto* server = new XServer({.windowManager = WindowManager::Openbox});
    std::vector<int> pids = server->ok() ? server->pids() : std::vector<int>{};
    const int count = static_cast<int>(pids.size());
    (void)!write(fds[1], &count, sizeof count);
    if (count > 0) (void)!write(fds[1], pids.data(), sizeof(int) * pids.size());
    close(fds[1]);
    switch (GetParam().ending) {
      case Ending::kExitWithoutDestructors: _exit(0);
      case Ending::kAbort: std::abort();
      case Ending::kKilled: pause(); _exit(0);
    }
  }
  close(fds[1]);
  int count = 0;
  ASSERT_EQ(read(fds[0], &count, sizeof count), static_cast<ssize_t>(sizeof count));
  std::vector<int> pids(static_cast<size_t>(count));
  if (count > 0) {
    ASSERT_EQ(read(fds[0], pids.data(), sizeof(int) * pids.size()), ssize_t(sizeof(int) * pids.size()));
  }
  close(fds[0]);
  if (GetParam().ending == Ending::kKilled) kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(count, 2) << "the server or its window manager did not start";
  for (const int pid : pids) {
    EXPECT_TRUE(WaitFor([pid] { return !ProcessRunning(pid); })) << "process " << pid << " still runs";
    if (ProcessRunning(pid)) kill(pid, SIGKILL);
  }
}

const EndingCase kEndings[] = {
    {Ending::kExitWithoutDestructors, "ExitWithoutDestructors"},
    {Ending::kAbort, "Abort"},
    {Ending::kKilled, "Killed"},
};

INSTANTIATE_TEST_SUITE_P(EachEnding, XServerEnd, ::testing::ValuesIn(kEndings), CaseNamed{});

}  // namespace
}  // namespace trevik::test
