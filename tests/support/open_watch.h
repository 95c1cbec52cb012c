#pragma once
// Tells whether anything opened a file system node while it was watched:
// a reader must look at a device or a pipe in a file's place and refuse it
// without opening it (some devices act when opened).
#include <string>

namespace trevik::test {

// Makes a character device at `path` with the null device's numbers (a
// node of the test's own, harmless when opened); false where the system
// lets no node be made, with errno set.
bool MakeDeviceNode(const std::string& path);

class OpenWatch {
 public:
  // Watches the node `path` leads to (a link followed).
  explicit OpenWatch(const std::string& path);
  ~OpenWatch();
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  bool Watching() const { return watch_ >= 0; }
  // Whether the node was opened since the watch began.
  bool Opened();

 private:
  int fd_ = -1;
  int watch_ = -1;
};

}  // namespace trevik::test
