#pragma once
// The file data of an image, read on a thread of its own while the caller
// writes: the reader fills a ring of large buffers with the files in extent
// order, each zero-padded to whole sectors, and the writer takes them in
// turn. Reading and writing overlap, each buffer is written in one piece
// wherever the files fall in the image, and the reader runs at most the
// ring's size ahead.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace trevik {
class HostFile;
}

namespace trevik::iso {

struct DataFile {
  std::string path;
  uint64_t size = 0;  // as planned; a file that no longer has it fails the build
};

class FileDataReader {
 public:
  // Starts reading at once.
  explicit FileDataReader(std::vector<DataFile> files);
  ~FileDataReader();
  FileDataReader(const FileDataReader&) = delete;
  FileDataReader& operator=(const FileDataReader&) = delete;

  // The next filled piece, valid until the next call; false at the end
  // (`error` empty) or when a file could not be read (`error` says which).
  bool Next(const uint8_t** data, size_t* size, std::string& error);

 private:
  struct Slot {
    void* block = nullptr;  // as allocated
    uint8_t* bytes = nullptr;
    size_t used = 0;
    bool filled = false;
  };
  // A file opened ahead of its turn; `error` is errno when it would not open.
  struct OpenedFile {
    std::unique_ptr<HostFile> file;
    int error = 0;
  };
  static OpenedFile OpenAhead(const DataFile& file);
  void Run();
  bool ReadFile(const DataFile& file, OpenedFile& opened, size_t& slot);
  // Waits for slot `slot` to be free; false when the reader is to stop.
  bool Acquire(size_t slot);
  void Publish(size_t slot);
  bool Fail(std::string error);

  std::vector<DataFile> files_;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t next_ = 0;         // the slot the writer takes next
  bool taken_ = false;      // the writer holds slot next_ - 1
  bool finished_ = false;   // the reader has published its last slot
  bool stop_ = false;       // the writer is gone
  std::string error_;
  std::thread thread_;
};

}  // namespace trevik::iso
