#pragma once
// A folder of the fuzz target's own, removed when the process ends normally.
// It lies in memory (/dev/shm) where the machine has that: rewriting a file
// on a disk file system waits for the disk on every input.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace trevik::fuzz {

inline const std::string& TempFolder(const char* name) {
  static const std::string folder = [name] {
    const std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/trevik-fuzz-" + name + "-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  static const bool removed = [] {
    return std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }) == 0;
  }();
  (void)removed;
  return folder;
}

}  // namespace trevik::fuzz
