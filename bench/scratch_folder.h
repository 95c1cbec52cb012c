#pragma once
// A folder of the bench's own for the files it makes while it measures
// (disk images, the other tools' outputs): made new, so no name in it can
// stand for anything else, and removed with all it holds at the end, also
// when a quit signal ends the bench. A bench killed outright leaves its
// folder behind; the next one made with the same prefix in the same place
// removes it, as no live process holds it any more.
#include <cstdint>
#include <string>

namespace trevik::bench {

class ScratchFolder {
 public:
  // Makes "PREFIX-XXXXXX" in `parent`, held by this process while the
  // object lives, after removing the folders of that name that earlier
  // benches left; Ok() tells whether it was made, Problem() why not.
  ScratchFolder(const std::string& parent, const std::string& prefix);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  bool Ok() const { return !path_.empty(); }
  const std::string& Problem() const { return problem_; }
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // Leaves the folder and its files in place at the end.
  void Keep();

 private:
  std::string path_;
  std::string problem_;
  int hold_ = -1;  // the folder, locked while it is in use
};

// Removes every scratch folder in use and not kept: for a quit signal,
// after which the bench ends without its destructors.
void RemoveScratchFoldersInUse();

// The folder $TMPDIR names (made absolute), else /tmp.
std::string TemporaryFolder();

// Makes `path` a new sparse file of `bytes`: 0 when made, else the error
// (errno) why not, EEXIST when something stands there already.
int MakeSparseFile(const std::string& path, uint64_t bytes);

}  // namespace trevik::bench
