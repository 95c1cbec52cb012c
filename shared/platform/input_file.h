#pragma once
// Files the programs read that anyone may have put in place: parameter
// files, "eeprom.ini", "frm.set", rig files, driver records. Only a regular
// file is read, and nothing else is ever opened: a device put in a file's
// place is refused on sight (some act when opened), a pipe put there after
// the look is opened without blocking and refused; and never more
// is read than the file's format can hold. Whatever is refused comes with
// its reason, for a message that names the path.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace trevik {

enum class InputFileFault {
  kNone,
  kMissing,     // no entry of that name
  kBrokenLink,  // a symbolic link to nothing: put there, so named, never taken for a missing file
  kNotAFile,    // a folder, pipe, socket or device
  kTooLarge,    // longer than the format allows
  kUnreadable,  // the system refused to open or read it
  kChanged,     // another file stands where a listing saw one
};

struct InputFileStatus {
  InputFileFault fault = InputFileFault::kNone;
  std::string reason;  // why it was not read, e.g. "a pipe, not a file"
  bool Ok() const { return fault == InputFileFault::kNone; }
};

// What a file longer than the limit gives: a refusal, or its first bytes
// (for formats whose reader looks at the start of the file only).
enum class BeyondLimit { kRefuse, kReadFirstBytes };

// Reads the file at `path` into `text` (set only when the status is Ok).
InputFileStatus ReadInputFile(const std::string& path, size_t maxBytes, BeyondLimit beyond, std::string& text);

// Opens a regular file for reading without blocking on it; the descriptor
// (reads on it block as usual), or -1 with the status telling why. `atFd`
// is the folder a relative name is taken in (AT_FDCWD: the current one).
// The name is looked at first: anything but a regular file is refused
// without being opened, and what the open gives must be the file looked at.
int OpenInputFile(int atFd, const std::string& name, InputFileStatus& status);

// The same with the open's access flags (O_RDONLY or O_RDWR); with O_CREAT
// a missing file is made (permissions 0644 less the umask).
int OpenRegularFile(int atFd, const std::string& name, int flags, InputFileStatus& status);

// Which file a name led to when a folder was listed: the same device and
// inode number are the same file.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// Opens a regular file that a folder listing has just looked at, the
// listing's look standing for the one OpenInputFile takes: the name is
// opened without following a link and without blocking, and what opens must
// be the very file the listing saw (`listed`), else nothing is kept open
// (status kNotAFile or kChanged). A name that is a link is looked at and
// opened as OpenInputFile does. `size` gets the size of what opened. The
// descriptor keeps O_NONBLOCK, which reads of a regular file disregard on
// local file systems.
int OpenListedFile(int atFd, const std::string& name, const FileIdentity& listed, uint64_t* size,
                   InputFileStatus& status);

// Whether the file at `path` opens as ReadInputFile would open it.
InputFileStatus ProbeInputFile(const std::string& path);

// "PATH: REASON", the way messages name a refused file.
std::string InputFileProblem(const std::string& path, const InputFileStatus& status);

// What a file system entry that is no regular file and no folder is, as
// messages name it: "a pipe", "a socket", "a device".
const char* SpecialEntryKind(mode_t mode);

}  // namespace trevik
