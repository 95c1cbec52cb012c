#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace trevik {

// Parameter files and "eeprom.ini" are small; anything above this is not one.
inline constexpr size_t kMaxParamFileBytes = 4096;

enum class ReadFileResult { kOk, kMissing, kUnreadable, kTooLarge };

// Reads a whole regular file, opened for reading only, into `text`.
// kMissing: nothing of that name; kUnreadable: not a regular file or the
// read failed; kTooLarge: more than `maxBytes`. `text` is only set on kOk.
ReadFileResult ReadSmallFile(const std::string& path, size_t maxBytes, std::string& text);

struct WriteFileResult {
  enum Kind { kOk, kCreateFailed, kWriteFailed, kZeroWritten } kind = kOk;
  int systemError = 0;  // errno of the failed call
};

// Replaces `path` with `data` so that a failure or a crash at any point
// leaves either the old file or the new one, whole: the data goes to a
// temporary file in the same folder, is flushed, and is renamed over the
// old file. A symbolic link is followed and its target replaced. The new
// file keeps the old file's permission bits. Creating the temporary file is
// tried `createAttempts` times, `retryWaitMs` apart.
WriteFileResult WriteFileAtomically(const std::string& path, std::string_view data,
                                    int createAttempts = 1, uint32_t retryWaitMs = 0);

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
