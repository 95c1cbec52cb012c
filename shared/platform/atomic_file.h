#pragma once
// Files the programs rewrite (parameter files, "frm.set", "Log.txt", the
// emulator's flash state) are replaced whole or not at all.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace trevik {

struct WriteFileResult {
  enum Kind { kOk, kCreateFailed, kWriteFailed, kZeroWritten } kind = kOk;
  int systemError = 0;  // errno of the failed call
  const char* refusal = nullptr;  // what stands at the path, when nothing was written to it
};

// Replaces `path` with `data` so that a failure or a crash at any point
// leaves either the old file or the new one, whole: the data goes to a
// temporary file in the same folder, is flushed, and is renamed over the
// old file. A symbolic link is followed and its target replaced (or made,
// when it names a missing file). The new file keeps the old file's
// permission bits. Only a regular file is ever replaced: a character device
// or a pipe at the path (or behind a link) is written into in place, and
// anything else (a folder, a disk device, a socket, a loop of links) is
// refused with the reason in `refusal`. Creating the temporary file is
// tried `createAttempts` times, `retryWaitMs` apart. Temporary files of this
// file left behind by a process that ended mid-write ("NAME.tmp-PID-N") are
// removed first.
WriteFileResult WriteFileAtomically(const std::string& path, std::string_view data,
                                    int createAttempts = 1, uint32_t retryWaitMs = 0);

// The same for data too large to hold in memory at once: `writeData` writes
// it to the temporary file's descriptor and tells how that went.
using FileDataWriter = std::function<WriteFileResult(int fd)>;
WriteFileResult WriteFileAtomically(const std::string& path, const FileDataWriter& writeData);

// Several files replaced as one: every new file is written beside its file
// and flushed before any takes its place, and should one still fail to
// take its place, the ones before it get their old contents back (where
// the file system can exchange two names; a device or a pipe keeps what it
// took). A failure so leaves every file as it was; `failed` tells which
// file failed.
struct FileToWrite {
  std::string path;
  std::string_view data;
};
WriteFileResult WriteFilesAtomically(std::span<const FileToWrite> files, int createAttempts = 1,
                                     uint32_t retryWaitMs = 0, size_t* failed = nullptr);

// Why a write failed, as the operator reads it: the system's text for the
// error, or that no byte could be written.
std::string WriteFailureReason(const WriteFileResult& result);

// Tests simulate a crash: the hook runs after the temporary file is
// complete and before the rename.
void SetBeforeRenameHookForTesting(std::function<void()> hook);
// Tests stand in for the system's write call (a disk that fails or takes no
// byte); an empty function restores it.
using WriteCallForTesting = std::function<long(int fd, const void* data, size_t size)>;
void SetWriteCallForTesting(WriteCallForTesting call);

}  // namespace trevik
