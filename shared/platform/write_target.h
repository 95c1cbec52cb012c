#pragma once
// Where a write to a path lands. A write replaces a regular file (or makes
// a missing one); it never renames a new file over a folder, device, pipe
// or socket, whether it stands at the path itself or behind a link.
#include <string>

namespace trevik {

struct WriteTarget {
  enum How {
    kReplace,       // a regular file or none: `file` is written whole through a temporary
    kWriteThrough,  // a character device or a pipe: the data go into it in place
    kRefuse,        // anything else: nothing is written
  } how = kReplace;
  // The file a symbolic link leads to (a missing one at the end of the
  // links included), else the path itself.
  std::string file;
  int error = 0;              // kRefuse: the system's error for it
  const char* refusal = "";   // kRefuse: why, e.g. "a folder, not a file"
};

WriteTarget ResolveWriteTarget(const std::string& path);

// Why a file that only goes into its place whole (an image, which is no
// stream for a device or a pipe) cannot go where `target` leads, such as
// "a device, not a file"; empty for a regular file or none.
std::string WholeFileRefusal(const WriteTarget& target);

}  // namespace trevik
