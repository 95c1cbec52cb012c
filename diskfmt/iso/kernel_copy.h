#pragma once
// File data copied from one open file to another in the kernel, without
// passing through the program's memory. Where the target's file system
// copies by itself (sharing the blocks, or copying on the server), that is
// copy_file_range. Elsewhere the kernel's own copy splices a few pages at a
// time, and a pipe of our own spliced through in large pieces costs far
// less; it also serves where copy_file_range refuses the pair of files.
#include <cstdint>

namespace trevik::iso {

class KernelCopy {
 public:
  enum class Way { kCopyFileRange, kSplice };
  // The way that suits the file system of the open file `target`.
  static Way WayFor(int target);

  explicit KernelCopy(Way way) : way_(way) {}
  ~KernelCopy();
  KernelCopy(const KernelCopy&) = delete;
  KernelCopy& operator=(const KernelCopy&) = delete;

  enum class Outcome {
    kCopied,   // all of it
    kEnded,    // `in` ended first
    kRefused,  // the kernel cannot copy between these files: the rest is to be copied otherwise
    kFailed,   // errno says why
  };
  // Copies `size` bytes from the position of `in` to that of `out`; both
  // positions move on by `*copied`, also when the copy ends early.
  Outcome Copy(int in, int out, uint64_t size, uint64_t* copied);

 private:
  Outcome CopyFileRange(int in, int out, uint64_t size, uint64_t* copied);
  Outcome Splice(int in, int out, uint64_t size, uint64_t* copied);
  bool OpenPipe();

  Way way_;
  int pipe_[2] = {-1, -1};
  uint64_t pipeSize_ = 0;
};

}  // namespace trevik::iso
