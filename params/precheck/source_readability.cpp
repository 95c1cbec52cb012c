#include "params/precheck/source_readability.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "params/file/param_path.h"
#include "shared/platform/host_folder.h"
#include "shared/platform/input_file.h"

namespace trevik {
namespace {

void AddLine(std::string& problem, const std::string& line) { problem += (problem.empty() ? "" : "\n") + line; }

// Opens `name` in the folder `atFd` and reads its first byte; the reason
// when that fails, else empty. An empty file reads 0 bytes, which is no
// failure here.
std::string FirstByteProblem(int atFd, const std::string& name, off_t* size) {
  InputFileStatus status;
  const int fd = OpenInputFile(atFd, name, status);
  if (fd < 0) return status.reason;
  struct stat st {};
  if (size) *size = ::fstat(fd, &st) == 0 ? st.st_size : 0;
  char byte = 0;
  ssize_t n;
  do {
    n = ::pread(fd, &byte, 1, 0);
  } while (n < 0 && errno == EINTR);
  const int error = errno;
  ::close(fd);
  return n < 0 ? std::string("cannot be read: ") + std::strerror(error) : std::string();
}

void CheckFolder(const HostFolder& folder, std::string& problem) {
  std::vector<HostEntry> entries;
  std::vector<HostProblem> others;  // named by the size check already
  if (!folder.List(&entries, &others)) return;
  for (const HostEntry& entry : entries) {
    if (entry.isFolder) {
      HostFolder sub;
      if (sub.OpenChild(folder, entry.name)) CheckFolder(sub, problem);
      continue;
    }
    if (const std::string why = FirstByteProblem(folder.Fd(), entry.name, nullptr); !why.empty())
      AddLine(problem, folder.Path() + "/" + entry.name + ": " + why);
  }
}

}  // namespace

bool SourceFilesReadable(const std::string& folder, std::string& problem) {
  HostFolder root;
  if (!root.Open(ResolveParamPath(folder))) return true;  // the size check names a folder it cannot list
  std::string found;
  CheckFolder(root, found);
  if (found.empty()) return true;
  AddLine(problem, found);
  return false;
}

bool ImageFileReadable(const std::string& path, std::string& problem) {
  off_t size = 0;
  std::string why = FirstByteProblem(AT_FDCWD, path, &size);
  if (why.empty() && size == 0) why = "an empty file (0 bytes), no CD image";
  if (why.empty()) return true;
  AddLine(problem, path + ": " + why);
  return false;
}

}  // namespace trevik
