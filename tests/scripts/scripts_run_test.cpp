// scripts/run starts the console with the parameter file the caller named,
// a relative name taken from the caller's folder (the console itself starts
// in the build's work folder). The script runs in a copy of the checkout
// whose setup, build and console are stand-ins.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/test_support.h"

namespace trevik {
namespace {

namespace fs = std::filesystem;
const std::string kRoot = TREVIK_TEST_SOURCE_DIR "/..";

void WriteScript(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
  ::chmod(path.c_str(), 0755);
}

TEST(ScriptsRun, TheParameterFileIsTheOneTheCallerNamed) {
  test::TempFolder checkout;
  fs::create_directories(checkout.File("scripts"));
  fs::create_directories(checkout.File("res/work"));
  fs::create_directories(checkout.File("res/rigs"));
  fs::create_directories(checkout.File("build/bin"));
  for (const char* script : {"run", "usage"}) fs::copy_file(kRoot + "/scripts/" + script, checkout.File("scripts/") + script);
  WriteScript(checkout.File("scripts/setup"), "#!/bin/sh\n");
  WriteScript(checkout.File("scripts/build"), "#!/bin/sh\n");
  std::ofstream(checkout.File("res/rigs/default.ini")) << "[port 0]\n";
  std::ofstream(checkout.File("res/work/defq21.eep")) << "QD421EEP\r\nthe work folder's own\r\n";
  // The console: where it runs, and the first line of the file it is given.
  WriteScript(checkout.File("build/bin/trevik"), "#!/bin/sh\necho \"folder $PWD\"\necho \"file $1\"\nhead -n 2 \"$1\"\n");
  WriteScript(checkout.File("build/bin/vantrel"), "#!/bin/sh\n");
  std::ofstream(checkout.File("build/bin/libDEVLNK.so")) << "";
  fs::create_directories(checkout.File("caller/res/work"));
  std::ofstream(checkout.File("caller/res/work/defq21.eep")) << "QD421EEP\r\nthe caller's\r\n";

  const test::CommandOutcome run = test::RunShellCommand(
      "cd '" + checkout.File("caller") + "' && DISPLAY=:99 TREVIK_BUILD_DIR='" + checkout.File("build") + "' '" +
      checkout.File("scripts/run") + "' res/work/defq21.eep 2>&1");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("folder " + checkout.File("build/work")), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("file " + checkout.File("caller/res/work/defq21.eep")), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("the caller's"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace trevik
