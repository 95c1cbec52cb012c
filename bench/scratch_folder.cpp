#include "bench/scratch_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <vector>

namespace trevik::bench {

namespace {

namespace fs = std::filesystem;

// The folders in use, for a quit signal to remove.
std::mutex g_inUseMutex;
std::set<std::string> g_inUse;

// Locks the folder open at `fd` for this process alone, without waiting;
// the lock goes with the process however it ends.
bool Hold(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

// The plain files of the folder open at `fd`, in `files`; false when it
// holds anything else (a folder, a link), which means it is not the
// bench's.
bool ListPlainFiles(int fd, std::vector<std::string>& files) {
  files.clear();
  const int listFd = ::dup(fd);
  DIR* listing = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
  if (!listing) {
    if (listFd >= 0) ::close(listFd);
    return false;
  }
  bool plain = true;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) plain = false;
    files.push_back(name);
  }
  ::closedir(listing);
  return plain;
}

// Removes the files of the folder open at `fd` (held) and the folder at
// `path`, when it is a flat folder of plain files as the bench makes them.
// A program the killed bench ran may still write there (a new file keeps
// the folder), so it is tried a few times.
void RemoveHeldFolder(int fd, const std::string& path) {
  std::vector<std::string> files;
  for (int attempt = 0; attempt < 20 && ListPlainFiles(fd, files); ++attempt) {
    for (const std::string& name : files) ::unlinkat(fd, name.c_str(), 0);
    if (::rmdir(path.c_str()) == 0 || errno != ENOTEMPTY) return;
    ::usleep(10000);
  }
}

// Whether `name` is PREFIX followed by "-" and the six characters mkdtemp
// puts there.
bool ScratchName(const std::string& name, const std::string& prefix) {
  if (name.size() != prefix.size() + 7 || name.compare(0, prefix.size(), prefix) != 0 || name[prefix.size()] != '-')
    return false;
  for (size_t i = prefix.size() + 1; i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

// Removes the folders "PREFIX-XXXXXX" in `parent` that are this user's and
// no live process holds: benches killed before they could remove theirs.
void RemoveLeftFolders(const std::string& parent, const std::string& prefix) {
  std::error_code ec;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!ScratchName(name, prefix)) continue;
    const std::string path = it->path().string();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    if (Hold(fd)) RemoveHeldFolder(fd, path);
    ::close(fd);
  }
}

// Whether the folder open at `fd` is still the one at `path` (a bench
// clearing left folders may have taken a new one before it was held).
bool StillAt(int fd, const std::string& path) {
  struct stat held {}, named {};
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

}  // namespace

ScratchFolder::ScratchFolder(const std::string& parent, const std::string& prefix) {
  const std::string folder = parent.empty() ? std::string(".") : parent;
  RemoveLeftFolders(folder, prefix);
  // Made and named in use at one go: a quit signal meanwhile waits, and
  // then removes it.
  std::lock_guard<std::mutex> lock(g_inUseMutex);
  for (int attempt = 0; attempt < 10 && path_.empty(); ++attempt) {
    std::string pattern = folder + "/" + prefix + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
      problem_ = "cannot make a folder in " + folder + ": " + std::strerror(errno);
      return;
    }
    const int fd = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && Hold(fd) && StillAt(fd, pattern)) {
      hold_ = fd;
      path_ = pattern;
    } else if (fd >= 0) {
      ::close(fd);  // another bench took it for left and removes it
    } else {
      ::rmdir(pattern.c_str());
    }
  }
  if (path_.empty()) {
    problem_ = "cannot hold a folder of its own in " + folder;
    return;
  }
  g_inUse.insert(path_);
}

ScratchFolder::~ScratchFolder() {
  if (hold_ < 0) return;  // none, or kept
  // Removed while named in use, so that a quit signal meanwhile waits for
  // the removal instead of ending the bench halfway through it.
  std::lock_guard<std::mutex> lock(g_inUseMutex);
  std::error_code ec;
  fs::remove_all(path_, ec);
  g_inUse.erase(path_);
  ::close(hold_);
}

void ScratchFolder::Keep() {
  if (path_.empty()) return;
  std::lock_guard<std::mutex> lock(g_inUseMutex);
  g_inUse.erase(path_);
  // A kept folder is the operator's now: under a name of its own, which no
  // later bench takes for one left behind.
  const std::string kept = path_ + "-kept";
  if (::rename(path_.c_str(), kept.c_str()) == 0) path_ = kept;
  ::close(hold_);
  hold_ = -1;
}

void RemoveScratchFoldersInUse() {
  std::lock_guard<std::mutex> lock(g_inUseMutex);
  for (const std::string& path : g_inUse) {
    // The bench works on while this runs: a file it makes between the
    // listing and the removal of the folder keeps the folder, so it is
    // tried again. Once the folder is gone nothing can be made in it.
    std::error_code ec;
    for (int attempt = 0; attempt < 1000 && fs::exists(fs::symlink_status(path, ec)); ++attempt)
      fs::remove_all(path, ec);
  }
  g_inUse.clear();
}

std::string TemporaryFolder() {
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder = tmp && *tmp ? tmp : "/tmp";
  // Absolute, so that a name with a leading dash reaches the other tools
  // as a path, never as an option.
  std::error_code ec;
  const fs::path absolute = fs::absolute(folder, ec);
  return ec ? folder : absolute.string();
}

int MakeSparseFile(const std::string& path, uint64_t bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  const int sized = ::ftruncate(fd, static_cast<off_t>(bytes)) == 0 ? 0 : errno;
  const int closed = ::close(fd) == 0 ? 0 : errno;
  return sized ? sized : closed;
}

}  // namespace trevik::bench
