/*
 * Decides where a write to a path lands. `stat` follows links to the final entry: a regular file
 * or a missing one is replaced through a temporary, a character device or pipe is written in
 * place, and anything else is refused with an errno and a reason. `WholeFileRefusal` then turns a
 * write-through target into a refusal for writers that can only put a whole file in place.
 */
#include "shared/platform/write_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "shared/platform/input_file.h"

namespace trevik {
namespace {

WriteTarget Refused(std::string file, int error, const char* why) {
  return {WriteTarget::kRefuse, std::move(file), error, why};
}

// The end of a chain of links that leads to nothing: the name a new file
// takes, as opening the link for writing would create it.
std::string MissingEndOfLinks(const std::string& path) {
  std::filesystem::path at(path);
  // Follows at most 40 links, then returns the name reached. It stops at the first entry that is
  // no link or whose link cannot be read.
  for (int hop = 0; hop < 40; ++hop) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(at, ec)) return at.string();
    const std::filesystem::path next = std::filesystem::read_symlink(at, ec);
    if (ec) return at.string();
    // A relative link is read from the link's own folder: "/a/out" leading to "img/x" gives
    // "/a/img/x".
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  return at.string();
}

}  // namespace

WriteTarget ResolveWriteTarget(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    const int error = errno;
    if (error == ELOOP) return Refused(path, error, "a loop of symbolic links");
    // ENOENT means a missing path or a link chain ending at nothing, so the new file takes the
    // name at the chain's end.
    if (error == ENOENT) return {WriteTarget::kReplace, MissingEndOfLinks(path)};
    return {WriteTarget::kReplace, path};  // creating the temporary names the failure
  }
  std::error_code ec;
  std::string file = path;
  if (std::filesystem::is_symlink(path, ec)) {
    const std::filesystem::path target = std::filesystem::canonical(path, ec);
    // When `canonical` fails, the path itself stays the file.
    if (!ec) file = target.string();
  }
  if (S_ISREG(st.st_mode)) return {WriteTarget::kReplace, file};
  if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) return {WriteTarget::kWriteThrough, file};
  if (S_ISDIR(st.st_mode)) return Refused(file, EISDIR, "a folder, not a file");
  if (S_ISBLK(st.st_mode)) return Refused(file, ENOTSUP, "a disk device, not a file");
  if (S_ISSOCK(st.st_mode)) return Refused(file, ENXIO, "a socket, not a file");
  return Refused(file, EINVAL, "neither a file nor a folder");
}

std::string WholeFileRefusal(const WriteTarget& target) {
  switch (target.how) {
    case WriteTarget::kReplace: return {};
    case WriteTarget::kRefuse: return target.refusal;
    case WriteTarget::kWriteThrough: break;
  }
  struct stat st {};
  // The entry may have gone since it was resolved, hence the fallback kind.
  const bool known = ::stat(target.file.c_str(), &st) == 0;
  return std::string(known ? SpecialEntryKind(st.st_mode) : "neither a file nor a folder") + ", not a file";
}

}  // namespace trevik
