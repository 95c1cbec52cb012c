/*
 * Walks a host folder tree through open descriptors. Open starts a walk at a path; OpenChild opens
 * a subfolder relative to its parent's descriptor and extends the chain of (device, inode)
 * identities, refusing any identity already in the chain. List reads the folder through a
 * duplicate descriptor and hands each name to Examine, which follows links through statx and sends
 * each name to either the entries or the problems, both sorted by bytes. Find examines one name.
 * HostFile opens files through the input_file checks, and Read loops until the buffer is full or
 * the file ends.
 */
#include "shared/platform/host_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "shared/platform/input_file.h"

namespace trevik {

namespace {

// readlinkat writes no terminating NUL, so the text is built from the count n; the result is empty
// when the name is no link or cannot be read.
std::string LinkTarget(int dirFd, const std::string& name) {
  char target[4096];
  ssize_t n = ::readlinkat(dirFd, name.c_str(), target, sizeof target);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

// Looks at the entry itself, not at what it names, because the statx in Examine follows links.
bool IsLink(int dirFd, const std::string& name) {
  struct stat st {};
  return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

HostFolder::~HostFolder() {
  if (fd_ >= 0) ::close(fd_);
}

bool HostFolder::Open(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return false;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return false;
  path_ = path;
  // A walk's chain starts with the root alone; OpenChild copies it and appends, so each folder
  // holds its own identity and those above it.
  chain_ = {{st.st_dev, st.st_ino}};
  return true;
}

bool HostFolder::OpenChild(const HostFolder& parent, const std::string& name) {
  int fd = ::openat(parent.fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  Identity identity{};
  if (::fstat(fd, &st) == 0) identity = {st.st_dev, st.st_ino};
  // A child that is the parent or any folder above it, reached through a link back up, is closed
  // and refused with ELOOP.
  if (std::find(parent.chain_.begin(), parent.chain_.end(), identity) != parent.chain_.end()) {
    ::close(fd);
    errno = ELOOP;
    return false;
  }
  fd_ = fd;
  path_ = parent.path_ + "/" + name;
  chain_ = parent.chain_;
  chain_.push_back(identity);
  return true;
}

bool HostFolder::Examine(const std::string& name, bool isLink, HostEntry* entry, HostProblem* problem) const {
  problem->path = path_ + "/" + name;
  struct statx st {};
  // No AT_SYMLINK_NOFOLLOW: a link is followed, so a link to a file is described as that file.
  if (::statx(fd_, name.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) {
    int error = errno;
    // readdir may report DT_UNKNOWN, so the entry is checked for being a link before a reason is
    // chosen.
    isLink = isLink || IsLink(fd_, name);
    if (isLink && error == ENOENT)
      problem->reason = "a symbolic link to " + LinkTarget(fd_, name) + ", which does not exist";
    else if (isLink && error == ELOOP)
      problem->reason = "a loop of symbolic links";
    else
      problem->reason = std::string("cannot be examined: ") + std::strerror(error);
    return false;
  }
  bool folder = S_ISDIR(st.stx_mode);
  if (!folder && !S_ISREG(st.stx_mode)) {
    isLink = isLink || IsLink(fd_, name);
    const char* kind = SpecialEntryKind(st.stx_mode);
    problem->reason = isLink ? std::string("a symbolic link to ") + kind : kind;
    return false;
  }
  // A folder whose identity is already in chain_ can only be reached by a link back up; refusing
  // it keeps a walk from descending forever.
  if (folder && std::find(chain_.begin(), chain_.end(), Identity(makedev(st.stx_dev_major, st.stx_dev_minor),
                                                                  st.stx_ino)) != chain_.end()) {
    problem->reason = "a symbolic link back to " + LinkTarget(fd_, name) + ", a folder that holds it (a loop)";
    return false;
  }
  entry->name = name;
  entry->isFolder = folder;
  entry->readOnly = (st.stx_mode & S_IWUSR) == 0;
  entry->size = folder ? 0 : st.stx_size;
  // Where statx gives no birth time (STATX_BTIME missing from the mask), the last change of data
  // stands in.
  entry->created = (st.stx_mask & STATX_BTIME) ? st.stx_btime.tv_sec : st.stx_mtime.tv_sec;
  entry->identity = {makedev(st.stx_dev_major, st.stx_dev_minor), st.stx_ino};
  return true;
}

bool HostFolder::List(std::vector<HostEntry>* entries, std::vector<HostProblem>* problems) const {
  entries->clear();
  problems->clear();
  // The duplicate shares fd_'s offset, so rewinddir is needed to start at the first entry;
  // closedir then closes only the copy.
  int listFd = ::dup(fd_);
  if (listFd < 0) return false;
  DIR* dir = ::fdopendir(listFd);
  if (!dir) {
    ::close(listFd);
    return false;
  }
  ::rewinddir(dir);
  bool ok = true;
  int error = 0;
  for (;;) {
    // readdir returns null both at the end and on error; only a nonzero errno marks a failure.
    errno = 0;
    dirent* d = ::readdir(dir);
    if (!d) {
      error = errno;
      ok = error == 0;
      break;
    }
    std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    HostEntry entry;
    HostProblem problem;
    if (Examine(name, d->d_type == DT_LNK, &entry, &problem))
      entries->push_back(std::move(entry));
    else
      problems->push_back(std::move(problem));
  }
  ::closedir(dir);
  // Sorting by the bytes of the name makes the order independent of the file system; "B" sorts
  // before "a".
  std::sort(entries->begin(), entries->end(),
            [](const HostEntry& a, const HostEntry& b) { return a.name < b.name; });
  std::sort(problems->begin(), problems->end(),
            [](const HostProblem& a, const HostProblem& b) { return a.path < b.path; });
  // Restored after closedir, which may change errno, so the caller sees readdir's error or 0.
  errno = error;
  return ok;
}

bool HostFolder::Find(const std::string& name, HostEntry* entry, HostProblem* problem) const {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return false;
  struct stat st {};
  // A missing entry returns false and leaves `problem` as the caller gave it.
  if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;  // no such entry
  return Examine(name, S_ISLNK(st.st_mode), entry, problem);
}

HostFile::~HostFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool HostFile::Open(const std::string& path) {
  InputFileStatus status;
  // The status is dropped; the caller learns why only from errno.
  fd_ = OpenInputFile(AT_FDCWD, path, status);
  return fd_ >= 0;
}

bool HostFile::OpenListed(const HostFolder& folder, const HostEntry& entry) {
  InputFileStatus status;
  uint64_t size = 0;
  fd_ = OpenListedFile(folder.Fd(), entry.name, entry.identity, &size, status);
  return fd_ >= 0;
}

long long HostFile::Read(void* buffer, size_t size) {
  size_t done = 0;
  auto* out = static_cast<char*>(buffer);
  // Short reads and EINTR go round again, so a count below `size` means the file ended.
  while (done < size) {
    ssize_t n = ::read(fd_, out + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<long long>(done);
}

}  // namespace trevik
