#pragma once
// A folder of the bench's own for the files it makes while it measures
// (disk images, the other tools' outputs): made new, so no name in it can
// stand for anything else, and removed with all it holds at the end.
#include <cstdint>
#include <string>

namespace trevik::bench {

class ScratchFolder {
 public:
  // Makes "PREFIX-XXXXXX" in `parent`; Ok() tells whether it was made.
  ScratchFolder(const std::string& parent, const std::string& prefix);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  bool Ok() const { return !path_.empty(); }
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // Leaves the folder and its files in place at the end.
  void Keep() { keep_ = true; }

 private:
  std::string path_;
  bool keep_ = false;
};

// The folder $TMPDIR names, else /tmp.
std::string TemporaryFolder();

// Makes `path` a new sparse file of `bytes`; false when it exists already
// or cannot be made that large.
bool MakeSparseFile(const std::string& path, uint64_t bytes);

}  // namespace trevik::bench
