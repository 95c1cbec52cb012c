// The scratch folders of trevik-bench ("OUT.bench-XXXXXX" beside the CD
// image, "trevik-bench-copy-XXXXXX" in $TMPDIR): a quit signal removes them
// before it ends the bench, and what a bench killed outright leaves is
// removed by the next one; a folder of that name that another live bench
// holds, or that is not the bench's (a link, a folder of folders), is left.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "tests/support/test_support.h"

namespace trevik {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Scratch folders of the bench in `folder`: names starting with `prefix`.
int ScratchFolders(const std::string& folder, const std::string& prefix) {
  int count = 0;
  for (const std::string& name : Names(folder)) count += name.rfind(prefix, 0) == 0;
  return count;
}

// A tree whose image takes a while to build.
void MakeTree(const std::string& root) {
  fs::create_directories(root + "/sub");
  const std::string block(256 * 1024, 'x');
  for (int i = 0; i < 64; ++i) std::ofstream(root + "/sub/file" + std::to_string(i) + ".bin") << block;
}

// Starts trevik-bench with `args` in `folder`; its process number.
pid_t StartBench(const std::string& folder, std::vector<std::string> args) {
  args.insert(args.begin(), TREVIK_BENCH_PATH);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    if (chdir(folder.c_str()) != 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// Waits until a scratch folder stands in `folder` (and a little longer,
// so that the bench is at work in it); false when none came.
bool AtWork(const std::string& folder, const std::string& prefix, std::chrono::milliseconds more) {
  for (int i = 0; i < 3000; ++i) {
    if (ScratchFolders(folder, prefix) > 0) {
      std::this_thread::sleep_for(more);
      return true;
    }
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(BenchScratchFolders, WhatKilledBenchesLeftTheNextOneRemoves) {
  test::TempFolder folder;
  MakeTree(folder.File("tree"));
  const std::chrono::milliseconds moments[] = {0ms, 30ms, 150ms, 400ms};
  for (const auto moment : moments) {
    const pid_t bench = StartBench(folder.path(), {"iso", "tree", "out.iso", "--rounds", "50"});
    ASSERT_GT(bench, 0);
    const bool atWork = AtWork(folder.path(), "out.iso.bench-", moment);
    kill(bench, SIGKILL);
    int status = 0;
    waitpid(bench, &status, 0);
    ASSERT_TRUE(atWork) << "the bench made no folder of its own";
  }
  EXPECT_GT(ScratchFolders(folder.path(), "out.iso.bench-"), 0);
  // Not the bench's, or held by a bench at work: left as they are.
  fs::create_directories(folder.File("out.iso.bench-nested/inner"));
  fs::create_directory(folder.File("elsewhere"));
  fs::create_directory_symlink(folder.File("elsewhere"), folder.File("out.iso.bench-linked"));
  fs::create_directory(folder.File("out.iso.bench-inUse1"));
  std::ofstream(folder.File("out.iso.bench-inUse1/image.iso")) << "being built";
  const int held = open(folder.File("out.iso.bench-inUse1").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);

  const test::CommandOutcome next =
      test::RunShellCommand("cd '" + folder.path() + "' && timeout 60 '" TREVIK_BENCH_PATH "' iso tree out.iso --alone 2>&1");
  close(held);
  EXPECT_EQ(next.status, 0) << next.output;
  EXPECT_EQ(Names(folder.path()),
            (std::set<std::string>{"tree", "out.iso", "elsewhere", "out.iso.bench-nested", "out.iso.bench-linked",
                                   "out.iso.bench-inUse1"}));
  EXPECT_TRUE(fs::exists(folder.File("out.iso.bench-inUse1/image.iso")));
  EXPECT_TRUE(fs::exists(folder.File("out.iso.bench-nested/inner")));
}

struct SignalCase {
  int signal;
  const char* name;
};
std::string Name(const SignalCase& c) { return c.name; }
void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

class BenchQuitSignal : public ::testing::TestWithParam<SignalCase> {};

// The signal ends the bench (its status says so) and leaves no folder.
TEST_P(BenchQuitSignal, EndsTheBenchWithoutItsFolders) {
  test::TempFolder folder;
  MakeTree(folder.File("tree"));
  for (const auto moment : {0ms, 100ms, 300ms}) {
    const pid_t bench = StartBench(folder.path(), {"iso", "tree", "out.iso", "--rounds", "50"});
    ASSERT_GT(bench, 0);
    const bool atWork = AtWork(folder.path(), "out.iso.bench-", moment);
    kill(bench, GetParam().signal);
    int status = 0;
    waitpid(bench, &status, 0);
    ASSERT_TRUE(atWork) << "the bench made no folder of its own";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam().signal) << status;
    EXPECT_EQ(Names(folder.path()), (std::set<std::string>{"tree"}));
  }
}

const SignalCase kSignals[] = {{SIGTERM, "Term"}, {SIGINT, "Int"}, {SIGHUP, "Hup"}};
INSTANTIATE_TEST_SUITE_P(EachSignal, BenchQuitSignal, ::testing::ValuesIn(kSignals), test::CaseNamed{});

}  // namespace
}  // namespace trevik
