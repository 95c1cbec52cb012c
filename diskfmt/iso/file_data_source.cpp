/*
 * Hands out the files of an image as open descriptors, one at a time, while opening up to 32 files
 * ahead so that their opening and checking overlap with copying. Next closes the descriptor it
 * handed out last, refills the window and returns the front entry. AskAhead asks the disk ahead of
 * time for the small files in the window, each file only once.
 */
#include "diskfmt/iso/file_data_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace trevik::iso {

namespace {

// Files opened ahead of the one being copied; only files of up to
// kAskedSize are asked of the disk ahead, larger ones are read in order.
constexpr size_t kFilesAhead = 32;
constexpr uint64_t kAskedSize = uint64_t{1} << 20;

}  // namespace

FileDataSource::~FileDataSource() {
  if (current_ >= 0) ::close(current_);
  for (const OpenedFile& opened : ahead_)
    if (opened.fd >= 0) ::close(opened.fd);
}

FileDataSource::OpenedFile FileDataSource::Open(const DataFile& file) const {
  OpenedFile opened;
  if (file.size == 0) return opened;
  InputFileStatus status;
  uint64_t size = 0;
  opened.fd = OpenListedFile(AT_FDCWD, file.path, file.identity, &size, status);
  if (opened.fd < 0) {
    // A status fault of kChanged or kNotAFile is reported as a changed file, and any other fault
    // is reported as a failure to open.
    opened.error = (status.fault == InputFileFault::kChanged || status.fault == InputFileFault::kNotAFile
                        ? "file changed while the image was built: "
                        : "cannot open ") +
                   InputFileProblem(file.path, status);
  } else if (size != file.size) {
    ::close(opened.fd);
    opened.fd = -1;
    opened.error = "file changed while the image was built: " + file.path;
  }
  return opened;
}

bool FileDataSource::Next(const DataFile** file, int* fd, std::string& error) {
  if (current_ >= 0) ::close(current_);
  current_ = -1;
  if (next_ == files_.size()) return false;
  while (ahead_.size() < kFilesAhead && next_ + ahead_.size() < files_.size())
    ahead_.push_back(Open(files_[next_ + ahead_.size()]));
  OpenedFile opened = std::move(ahead_.front());
  ahead_.pop_front();
  if (!opened.error.empty()) {
    error = std::move(opened.error);
    return false;
  }
  *file = &files_[next_++];
  *fd = current_ = opened.fd;
  return true;
}

void FileDataSource::AskAhead() {
  // The loop starts past both the last file already asked and the current one, so no file is
  // advised twice, and asked_ then marks the end of the window.
  for (size_t i = std::max(asked_, next_); i < next_ + ahead_.size(); ++i) {
    const OpenedFile& opened = ahead_[i - next_];
    if (opened.fd >= 0 && files_[i].size <= kAskedSize) ::posix_fadvise(opened.fd, 0, 0, POSIX_FADV_WILLNEED);
  }
  asked_ = next_ + ahead_.size();
}

}  // namespace trevik::iso
