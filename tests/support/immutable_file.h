#pragma once
// A file nothing may change while an ImmutableFile lives (the file system's
// immutable flag, as `chattr +i` sets it): writes, hole punches and
// truncation fail with EPERM, while the file still stands at its path.
// Setting the flag takes root (CAP_LINUX_IMMUTABLE) and a file system that
// keeps it (ext4, xfs, btrfs, tmpfs); ok() is false on a machine that
// cannot, and why() says so.
#include <string>

namespace trevik::test {

class ImmutableFile {
 public:
  explicit ImmutableFile(std::string path);
  ~ImmutableFile();  // the flag cleared again
  ImmutableFile(const ImmutableFile&) = delete;
  ImmutableFile& operator=(const ImmutableFile&) = delete;

  bool ok() const { return set_; }
  const std::string& why() const { return why_; }

 private:
  std::string path_;
  bool set_ = false;
  std::string why_;
};

}  // namespace trevik::test
