/*
 * Helpers shared by the parameter tests: read or write a whole file in binary mode, and build the
 * path of a file under the tests' params data folder.
 */
#pragma once
#include <fstream>
#include <sstream>
#include <string>

namespace trevik::test {

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteWholeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A file of tests/params/data.
inline std::string ParamsDataFile(const std::string& name) {
  return std::string(TREVIK_TEST_SOURCE_DIR "/params/data/") + name;
}

}  // namespace trevik::test
