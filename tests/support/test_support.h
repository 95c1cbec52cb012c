#pragma once
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "devlink/device_record.h"

namespace trevik::test {

// Records the operator messages and debug output of the code under test and
// makes every fixed wait instant, for the lifetime of the object.
class CapturedOutput {
 public:
  CapturedOutput();
  ~CapturedOutput();
  std::vector<std::string> messages;
  std::string debug;
};

// A fresh empty folder under the system's temporary folder, removed with the
// object.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// What a shell command printed on its standard output and how it ended
// (its exit status, -1 when it did not exit).
struct CommandOutcome {
  int status = -1;
  std::string output;
};
CommandOutcome RunShellCommand(const std::string& command);

// Whether the process `pid` still runs (a zombie waiting for its reaper
// has ended).
bool ProcessRunning(int pid);

// The name of a parameterised case, the same in every build: the parts
// joined by '_', each kept to its letters and digits ("" stands as "empty").
std::string CaseName(std::initializer_list<std::string_view> parts);

// "QD426", "QD421", "QD427" or "JQMUFD", for case names.
std::string_view FamilyWord(ChipFamily family);

// A suite's name generator: `INSTANTIATE_TEST_SUITE_P(..., CaseNamed{})`
// names each case by the `Name(const Case&)` its type declares.
struct CaseNamed {
  template <class Info>
  std::string operator()(const Info& info) const {
    return Name(info.param);
  }
};

// The same for tables whose cases may share a name: each ends with its row.
struct NumberedCaseNamed {
  template <class Info>
  std::string operator()(const Info& info) const {
    return Name(info.param) + "_" + std::to_string(info.index);
  }
};

}  // namespace trevik::test
