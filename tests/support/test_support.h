#pragma once
#include <string>
#include <vector>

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

}  // namespace trevik::test
