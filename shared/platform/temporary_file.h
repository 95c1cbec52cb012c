#pragma once
// The temporary file a write fills beside the file it replaces, named
// "NAME.tmp-PID-N" after the writing process. A process killed mid-write
// leaves it behind; the next write of that file removes the temporaries of
// processes that no longer run.
#include <string>

namespace trevik {

class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile();  // removes the file unless it was put in place
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Removes the abandoned temporaries of `target`, then creates a new,
  // empty one (permissions 0666 less the umask); false with errno set.
  bool Create(const std::string& target);
  int Fd() const { return fd_; }
  const std::string& Path() const { return path_; }
  // Closes the descriptor; false with errno set when the close failed.
  bool Close();
  // The file was renamed into the target's place: nothing to remove.
  void PutInPlace() { path_.clear(); }
  // Puts the closed file in the place of `target`, which must be a regular
  // file or none. An old file is exchanged with it and stays under this
  // temporary's name until Remove (or another exchange puts it back), so
  // that it is never lost midway and the system need not write the new
  // file out first, as it does for a file renamed over another.
  enum class Placement { kFailed, kNew, kExchanged, kReplaced };
  Placement TakePlaceOf(const std::string& target);
  // After kExchanged: the old file goes back to the target's place.
  bool ExchangeBack(const std::string& target);
  // Closes and removes the file.
  void Remove();

 private:
  int fd_ = -1;
  std::string path_;
  std::string name_;  // among the active temporaries of this process while set
};

// Removes the temporaries of `target` whose writer no longer runs.
void RemoveAbandonedTemporaries(const std::string& target);

}  // namespace trevik
