#include "diskfmt/iso/file_data_reader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "devlink/alloc_buffer.h"
#include "diskfmt/iso/iso_records.h"
#include "shared/platform/host_folder.h"

namespace trevik::iso {

namespace {

constexpr size_t kSlotCount = 4;
// Files are opened this many ahead of the one being read, and each small
// one is asked of the disk at once: the reads of many small files are then
// queued together instead of waiting for each other.
constexpr size_t kFilesAhead = 32;
constexpr uint64_t kSmallFile = uint64_t{1} << 20;
constexpr size_t kSlotSize = size_t{8} << 20;  // a multiple of the sector size
static_assert(kSlotSize % kSectorSize == 0);
// The buffers lie on huge-page bounds and ask for huge pages: copying out of
// them into the image then costs far fewer address translations.
constexpr size_t kHugePage = size_t{2} << 20;
static_assert(kSlotSize % kHugePage == 0);

}  // namespace

FileDataReader::FileDataReader(std::vector<DataFile> files) : files_(std::move(files)), slots_(kSlotCount) {
  for (Slot& slot : slots_) {
    slot.block = AllocBuffer(kSlotSize, kHugePage);
    auto start = reinterpret_cast<uintptr_t>(slot.block);
    slot.bytes = reinterpret_cast<uint8_t*>((start + kHugePage - 1) / kHugePage * kHugePage);
    ::madvise(slot.bytes, kSlotSize, MADV_HUGEPAGE);
  }
  thread_ = std::thread([this] { Run(); });
}

FileDataReader::~FileDataReader() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
  for (Slot& slot : slots_) std::free(slot.block);
}

bool FileDataReader::Next(const uint8_t** data, size_t* size, std::string& error) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (taken_) {
    // The piece handed out last is written: its slot is free again.
    Slot& done = slots_[(next_ + kSlotCount - 1) % kSlotCount];
    done.filled = false;
    done.used = 0;
    taken_ = false;
    changed_.notify_all();
  }
  Slot& slot = slots_[next_];
  changed_.wait(lock, [&] { return slot.filled || finished_; });
  if (!slot.filled) {
    error = error_;
    return false;
  }
  *data = slot.bytes;
  *size = slot.used;
  next_ = (next_ + 1) % kSlotCount;
  taken_ = true;
  return true;
}

bool FileDataReader::Acquire(size_t slot) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return stop_ || !slots_[slot].filled; });
  return !stop_;
}

void FileDataReader::Publish(size_t slot) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    slots_[slot].filled = true;
  }
  changed_.notify_all();
}

bool FileDataReader::Fail(std::string error) {
  std::lock_guard<std::mutex> lock(mutex_);
  error_ = std::move(error);
  return false;
}

FileDataReader::OpenedFile FileDataReader::OpenAhead(const DataFile& file) {
  OpenedFile opened;
  if (file.size == 0) return opened;
  opened.file = std::make_unique<HostFile>();
  if (!opened.file->Open(file.path)) {
    opened.error = errno;
    return opened;
  }
  if (file.size <= kSmallFile) ::posix_fadvise(opened.file->Fd(), 0, 0, POSIX_FADV_WILLNEED);
  return opened;
}

void FileDataReader::Run() {
  size_t slot = 0;
  bool ok = Acquire(slot);
  std::deque<OpenedFile> ahead;
  size_t opened = 0;
  for (size_t i = 0; ok && i < files_.size(); ++i) {
    for (; opened < files_.size() && opened < i + kFilesAhead; ++opened) ahead.push_back(OpenAhead(files_[opened]));
    OpenedFile file = std::move(ahead.front());
    ahead.pop_front();
    ok = ReadFile(files_[i], file, slot);
  }
  if (ok && slots_[slot].used > 0) Publish(slot);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
  }
  changed_.notify_all();
}

// Appends the file and its padding to the ring from slot `slot` on, which
// the reader holds; publishes every slot it fills.
bool FileDataReader::ReadFile(const DataFile& file, OpenedFile& opened, size_t& slot) {
  if (opened.error) return Fail("cannot open " + file.path + ": " + std::strerror(opened.error));
  HostFile* in = opened.file.get();
  struct stat st {};
  if (in && (::fstat(in->Fd(), &st) != 0 || static_cast<uint64_t>(st.st_size) != file.size))
    return Fail("file changed while the image was built: " + file.path);
  if (file.size > kSlotSize) ::posix_fadvise(in->Fd(), 0, 0, POSIX_FADV_SEQUENTIAL);
  uint64_t left = file.size;
  uint64_t padding = (kSectorSize - file.size % kSectorSize) % kSectorSize;
  while (left > 0 || padding > 0) {
    Slot& s = slots_[slot];
    size_t room = kSlotSize - s.used;
    if (left > 0) {
      long long n = in->Read(s.bytes + s.used, static_cast<size_t>(std::min<uint64_t>(left, room)));
      if (n < 0) return Fail("cannot read " + file.path + ": " + std::strerror(errno));
      if (n == 0) return Fail("file changed while the image was built: " + file.path);
      s.used += static_cast<size_t>(n);
      left -= static_cast<uint64_t>(n);
    } else {
      size_t n = static_cast<size_t>(std::min<uint64_t>(padding, room));
      std::memset(s.bytes + s.used, 0, n);
      s.used += n;
      padding -= n;
    }
    if (s.used == kSlotSize) {
      Publish(slot);
      slot = (slot + 1) % kSlotCount;
      if (!Acquire(slot)) return false;
    }
  }
  return true;
}

}  // namespace trevik::iso
