#include "devlink/emulator/sector_store.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "shared/platform/input_file.h"

namespace trevik::emu {

namespace {

// Memory: 64 KB chunks, taken on their first write from 2 MB slabs (huge
// pages where the system offers them: fewer page faults on big writes).
// Blanked chunks go back to a free list of the store.
class MemorySectorStore final : public SectorStore {
 public:
  static constexpr uint32_t kChunkSectors = 128;
  static constexpr uint32_t kChunkBytes = kChunkSectors * kSectorBytes;
  static constexpr size_t kSlabBytes = 2u << 20;

  bool Read(uint32_t lba, uint32_t count, uint8_t* buffer) override {
    ForEachPiece(lba, count, [&](uint32_t chunk, uint32_t offset, uint32_t bytes, uint32_t done) {
      auto it = chunks_.find(chunk);
      if (it == chunks_.end())
        std::memset(buffer + done, 0, bytes);
      else
        std::memcpy(buffer + done, it->second + offset, bytes);
    });
    return true;
  }

  bool Write(uint32_t lba, uint32_t count, const uint8_t* buffer) override {
    ForEachPiece(lba, count, [&](uint32_t chunk, uint32_t offset, uint32_t bytes, uint32_t done) {
      uint8_t*& data = chunks_[chunk];
      if (!data) {
        data = TakeChunk();
        if (bytes != kChunkBytes) std::memset(data, 0, kChunkBytes);  // a chunk written whole needs no zeros
      }
      std::memcpy(data + offset, buffer + done, bytes);
    });
    return true;
  }

  bool Blank(uint32_t lba, uint32_t count) override {
    ForEachPiece(lba, count, [&](uint32_t chunk, uint32_t offset, uint32_t bytes, uint32_t) {
      auto it = chunks_.find(chunk);
      if (it == chunks_.end()) return;
      if (bytes == kChunkBytes) {
        freeChunks_.push_back(it->second);
        chunks_.erase(it);
      } else {
        std::memset(it->second + offset, 0, bytes);
      }
    });
    return true;
  }

  bool InPlace() override { return true; }
  const std::string& Problem() const override { return problem_; }
  void Reserve(uint32_t) override {}
  uint64_t StoredBytes() const override { return uint64_t{slabs_.size()} * kSlabBytes; }

 private:
  struct FreeSlab {
    void operator()(uint8_t* p) const { std::free(p); }
  };

  uint8_t* TakeChunk() {
    if (freeChunks_.empty()) {
      auto* slab = static_cast<uint8_t*>(std::aligned_alloc(kSlabBytes, kSlabBytes));
      if (!slab) throw std::bad_alloc();
      madvise(slab, kSlabBytes, MADV_HUGEPAGE);
      slabs_.emplace_back(slab);
      for (size_t at = kSlabBytes; at > 0; at -= kChunkBytes) freeChunks_.push_back(slab + at - kChunkBytes);
    }
    uint8_t* chunk = freeChunks_.back();
    freeChunks_.pop_back();
    return chunk;
  }

  template <typename Fn>
  void ForEachPiece(uint32_t lba, uint32_t count, Fn&& fn) {
    uint64_t byte = uint64_t{lba} * kSectorBytes;
    uint64_t end = byte + uint64_t{count} * kSectorBytes;
    uint32_t done = 0;
    while (byte < end) {
      uint32_t chunk = static_cast<uint32_t>(byte / kChunkBytes);
      uint32_t offset = static_cast<uint32_t>(byte % kChunkBytes);
      uint32_t bytes = static_cast<uint32_t>(std::min<uint64_t>(kChunkBytes - offset, end - byte));
      fn(chunk, offset, bytes, done);
      byte += bytes;
      done += bytes;
    }
  }

  std::string problem_;  // memory never fails a change
  std::unordered_map<uint32_t, uint8_t*> chunks_;
  std::vector<uint8_t*> freeChunks_;
  std::vector<std::unique_ptr<uint8_t, FreeSlab>> slabs_;
};

// A sparse image file: sector s at byte offset s x 512. Every change goes
// to the file opened at the plug, and only while that file still stands at
// its path: a folder, another file or nothing there now means the disk's
// sectors are no longer where anyone finds them.
class ImageSectorStore final : public SectorStore {
 public:
  ImageSectorStore(int fd, std::string path, const struct stat& opened)
      : fd_(fd), path_(std::move(path)), opened_{opened.st_dev, opened.st_ino} {}
  ~ImageSectorStore() override { close(fd_); }

  bool Read(uint32_t lba, uint32_t count, uint8_t* buffer) override {
    uint64_t bytes = uint64_t{count} * kSectorBytes;
    uint64_t done = 0;
    while (done < bytes) {
      ssize_t n = pread(fd_, buffer + done, bytes - done, static_cast<off_t>(uint64_t{lba} * kSectorBytes + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Failed(errno);
      if (n == 0) {  // past the file's end: unwritten
        std::memset(buffer + done, 0, bytes - done);
        break;
      }
      done += static_cast<uint64_t>(n);
    }
    return true;
  }

  bool Write(uint32_t lba, uint32_t count, const uint8_t* buffer) override {
    return InPlace() && WriteAt(static_cast<off_t>(uint64_t{lba} * kSectorBytes), buffer,
                                uint64_t{count} * kSectorBytes, false);
  }

  bool Blank(uint32_t lba, uint32_t count) override {
    if (!InPlace()) return false;
    off_t offset = static_cast<off_t>(uint64_t{lba} * kSectorBytes);
    off_t length = static_cast<off_t>(uint64_t{count} * kSectorBytes);
    if (fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, offset, length) == 0) return true;
    // File systems without hole punching: zeros written over the data. A
    // file that takes neither (immutable, say) still holds the data.
    static const uint8_t zeros[64 * 1024] = {};
    for (off_t done = 0; done < length;) {
      size_t n = static_cast<size_t>(std::min<off_t>(sizeof zeros, length - done));
      if (!WriteAt(offset + done, zeros, n, true)) return false;
      done += static_cast<off_t>(n);
    }
    return true;
  }

  bool InPlace() override {
    struct stat now {};
    if (stat(path_.c_str(), &now) != 0) {
      const int error = errno;
      problem_ = "cannot write " + path_ + ": " +
                 (error == ENOENT || error == ENOTDIR ? std::string("removed since the disk was plugged")
                                                      : std::strerror(error));
      return false;
    }
    if (FileIdentity{now.st_dev, now.st_ino} == opened_) return true;
    const std::string what = S_ISREG(now.st_mode) ? "another file"
                             : S_ISDIR(now.st_mode) ? "a folder"
                                                    : SpecialEntryKind(now.st_mode);
    problem_ = "cannot write " + path_ + ": replaced by " + what + " since the disk was plugged";
    return false;
  }

  const std::string& Problem() const override { return problem_; }

  void Reserve(uint32_t sectors) override {
    struct stat st {};
    off_t size = static_cast<off_t>(uint64_t{sectors} * kSectorBytes);
    // Should the file not grow, reads past its end still answer zeros.
    if (fstat(fd_, &st) == 0 && st.st_size < size) (void)!ftruncate(fd_, size);
  }

  uint64_t StoredBytes() const override {
    struct stat st {};
    return fstat(fd_, &st) == 0 ? uint64_t(st.st_blocks) * 512 : 0;
  }

 private:
  // `blanking`: zeros in place of a hole punch.
  bool WriteAt(off_t offset, const uint8_t* data, uint64_t bytes, bool blanking) {
    uint64_t done = 0;
    while (done < bytes) {
      ssize_t n = pwrite(fd_, data + done, bytes - done, offset + static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        const int error = n == 0 ? ENOSPC : errno;
        problem_ = std::string("cannot ") + (blanking ? "blank sectors of " : "write ") + path_ + ": " +
                   std::strerror(error);
        return false;
      }
      done += static_cast<uint64_t>(n);
    }
    return true;
  }

  bool Failed(int error) {
    problem_ = "cannot read " + path_ + ": " + std::strerror(error);
    return false;
  }

  int fd_;
  std::string path_;
  FileIdentity opened_;
  std::string problem_;
};

}  // namespace

std::unique_ptr<SectorStore> MakeMemorySectorStore() { return std::make_unique<MemorySectorStore>(); }

std::unique_ptr<SectorStore> OpenImageSectorStore(const std::string& path, std::string& error) {
  // Only a regular file, made when missing: a pipe or device in the
  // image's place is refused without being opened.
  InputFileStatus status;
  const int fd = OpenRegularFile(AT_FDCWD, path, O_RDWR | O_CREAT, status);
  if (fd < 0) {
    error = "cannot open image " + InputFileProblem(path, status);
    return nullptr;
  }
  struct stat opened {};
  if (fstat(fd, &opened) != 0) {
    error = "cannot open image " + path + ": " + std::strerror(errno);
    close(fd);
    return nullptr;
  }
  return std::make_unique<ImageSectorStore>(fd, path, opened);
}

}  // namespace trevik::emu
