// Every window test of this binary runs with a program folder of its own,
// never the build's bin/: the console writes "frm.set" into its program
// folder and starts its companion from there, and a console started from
// bin/ would read what a test left. The run fails when bin/ got a
// "frm.set" after all.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "shared/platform/program_folder.h"
#include "tests/support/test_support.h"

namespace trevik {
namespace {

namespace fs = std::filesystem;

std::optional<fs::file_time_type> LastWritten(const fs::path& path) {
  std::error_code ec;
  const fs::file_time_type time = fs::last_write_time(path, ec);
  if (ec) return std::nullopt;
  return time;
}

class OwnProgramFolder : public ::testing::Environment {
 public:
  void SetUp() override {
    before_ = LastWritten(BuildSettingsFile());
    OverrideProgramFolder(folder_.path());
  }
  void TearDown() override {
    OverrideProgramFolder("");
    EXPECT_EQ(LastWritten(BuildSettingsFile()), before_) << BuildSettingsFile() << " was written by a test";
  }

 private:
  static fs::path BuildSettingsFile() { return fs::path(ExecutableFolder()) / "frm.set"; }

  test::TempFolder folder_;
  std::optional<fs::file_time_type> before_;
};

[[maybe_unused]] ::testing::Environment* const kOwnProgramFolder =
    ::testing::AddGlobalTestEnvironment(new OwnProgramFolder);

}  // namespace
}  // namespace trevik
