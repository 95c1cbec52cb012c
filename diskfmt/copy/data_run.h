#pragma once
// File data on their way to the volume: data for consecutive sectors are
// gathered and leave in one write of at most VolumeIo::kSectorsPerCommand
// sectors. On a freshly formatted volume each file's clusters follow those
// of the file before, so many small files leave in one command.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "diskfmt/copy/volume_io.h"

namespace trevik::fatcopy {

class DataRun {
 public:
  // `written` is told the file bytes of every write that went out.
  DataRun(VolumeIo& io, std::function<void(uint64_t)> written);

  // Where the data of volume sector `sector` go, with Room() bytes (at
  // least one sector) from there on: when the run does not end at `sector`,
  // or is full, it is written out first and begins anew at `sector`.
  uint8_t* At(uint64_t sector);
  size_t Room() const { return buffer_.size() - size_t{sectors_} * bytesPerSector_; }
  // Takes the `bytes` bytes put at At(): they are zero-filled to whole
  // sectors.
  void Take(size_t bytes);
  // Writes out what the run holds.
  void Flush();

 private:
  VolumeIo& io_;
  std::function<void(uint64_t)> written_;
  uint32_t bytesPerSector_;
  std::vector<uint8_t> buffer_;
  uint64_t first_ = 0;    // volume sector of the run's first sector
  uint32_t sectors_ = 0;  // sectors the run holds
  uint64_t bytes_ = 0;    // file bytes among them
};

}  // namespace trevik::fatcopy
