// The flash state in its file: opened at the plug, a change record
// appended for every command that changed the flash, the state written
// whole when the records outgrow it and when the disk is asked to.
#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <utility>

#include "devlink/emulator/emulated_disk.h"
#include "shared/platform/atomic_file.h"
#include "shared/platform/input_file.h"
#include "shared/platform/write_target.h"

namespace trevik::emu {

int EmulatedDisk::OpenFlashFile(const std::string& path, std::string& error) {
  InputFileStatus opened;
  const int fd = OpenInputFile(AT_FDCWD, path, opened);
  // A link to a flash file yet to be made is as good as no file: saving makes it.
  const bool none = opened.fault == InputFileFault::kMissing || opened.fault == InputFileFault::kBrokenLink;
  error = fd >= 0 || none ? "" : "cannot open flash file " + InputFileProblem(path, opened);
  return fd;
}

bool EmulatedDisk::SaveFlash(std::string& error) {
  if (flashFile_.empty()) return true;
  // A device or a pipe put in the file's place takes no flash state.
  const std::string refusal = WholeFileRefusal(ResolveWriteTarget(flashFile_));
  if (!refusal.empty()) {
    error = "cannot write " + flashFile_ + ": " + refusal;
    return false;
  }
  uint64_t bytes = 0;
  const WriteFileResult written = WriteFileAtomically(flashFile_, [this, &bytes](int fd) -> WriteFileResult {
    const int copy = ::dup(fd);  // the buffer closes its own descriptor
    if (copy < 0) return {WriteFileResult::kWriteFailed, errno};
    __gnu_cxx::stdio_filebuf<char> file(copy, std::ios::out | std::ios::binary);
    std::ostream out(&file);
    errno = 0;
    flash_.Save(out);
    out.flush();
    if (!out) return {WriteFileResult::kWriteFailed, errno};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return {WriteFileResult::kWriteFailed, errno};
    bytes = static_cast<uint64_t>(st.st_size);
    return {};
  });
  if (written.kind != WriteFileResult::kOk) {
    error = "cannot write " + flashFile_ + ": " + WriteFailureReason(written);
    return false;
  }
  flashFileSnapshotBytes_ = flashFileBytes_ = bytes;
  flashFileTailToCut_ = false;
  flash_.ForgetChanges();
  return true;
}

bool EmulatedDisk::SaveState(std::string& error) {
  const bool flashSaved = SaveFlash(error);
  if (sectors_->InPlace()) return flashSaved;
  error = flashSaved ? sectors_->Problem() : error + "; " + sectors_->Problem();
  return false;
}

bool EmulatedDisk::KeepFlashChanges(uint8_t opcode, uint8_t sub, std::string& error) {
  const bool wholeStateDue = std::exchange(wholeFlashStateDue_, false);
  if (flashFile_.empty()) {
    flash_.ForgetChanges();  // in memory nothing more is to be done
    return true;
  }
  if (!wholeStateDue && !flash_.HasChanges()) return true;
  if (const int injected = faults_.SaveFails(opcode, sub)) {
    error = "cannot write " + flashFile_ + ": " + std::strerror(injected);
    return false;
  }
  if (wholeStateDue) return SaveFlash(error);
  // Records beyond the size of the state itself (and 64 MB, for the pages
  // a restore writes and erases again) cost more to read than a new state
  // costs to write.
  constexpr uint64_t kRecordsBeforeRewrite = 64 << 20;
  const uint64_t recordBytes = flashFileBytes_ - flashFileSnapshotBytes_;
  if (flashFileSnapshotBytes_ == 0 || recordBytes > std::max(flashFileSnapshotBytes_, kRecordsBeforeRewrite))
    return SaveFlash(error);
  std::string record;
  flash_.EncodeChanges(record);
  if (!AppendFlashRecord(record, error)) return false;
  flash_.ForgetChanges();
  return true;
}

bool EmulatedDisk::AppendFlashRecord(const std::string& record, std::string& error) {
  InputFileStatus status;
  const int fd = OpenRegularFile(AT_FDCWD, flashFile_, O_WRONLY, status);
  if (fd < 0) {
    // Gone since it was written: the state as a whole makes it again.
    if (status.fault == InputFileFault::kMissing) return SaveFlash(error);
    error = "cannot write " + InputFileProblem(flashFile_, status);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) < flashFileBytes_) {
    ::close(fd);  // another file took its place: it gets the whole state
    return SaveFlash(error);
  }
  // A record goes at the end of what this disk wrote, with nothing after
  // it: what a failed write or a crash left there is cut off first.
  int failure = 0;
  if (flashFileTailToCut_ && ::ftruncate(fd, static_cast<off_t>(flashFileBytes_)) != 0) failure = errno;
  for (size_t done = 0; done < record.size() && !failure;) {
    const ssize_t n = ::pwrite(fd, record.data() + done, record.size() - done,
                               static_cast<off_t>(flashFileBytes_ + done));
    if (n > 0)
      done += static_cast<size_t>(n);
    else if (n == 0 || errno != EINTR)
      failure = n == 0 ? ENOSPC : errno;
  }
  if (::close(fd) != 0 && !failure) failure = errno;
  if (failure) {
    flashFileTailToCut_ = true;  // what the write left goes before the next record
    error = "cannot write " + flashFile_ + ": " + std::strerror(failure);
    return false;
  }
  flashFileBytes_ += record.size();
  flashFileTailToCut_ = false;
  return true;
}

}  // namespace trevik::emu
