/*
 * Replaces a file by writing a mkstemp temporary beside it, looping until every byte is written,
 * then setting mode 0644, syncing, closing and renaming it over the target; any failed step
 * removes the temporary and returns false.
 */
#include "app/core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace trevik {

bool WriteFileReplacing(const std::string& path, std::string_view contents) {
  std::string temp = path + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  bool ok = true;
  for (size_t done = 0; ok && done < contents.size();) {
    ssize_t written = write(fd, contents.data() + done, contents.size() - done);
    if (written <= 0) ok = false;
    else done += static_cast<size_t>(written);
  }
  ok = fchmod(fd, 0644) == 0 && fsync(fd) == 0 && ok;
  ok = close(fd) == 0 && ok;
  if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

}  // namespace trevik
