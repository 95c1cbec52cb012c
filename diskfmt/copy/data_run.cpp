/*
 * Fills one buffer sized for a single write command. At flushes on a gap or a full buffer, Take
 * advances by whole sectors, and Flush writes and reports the file bytes.
 */
#include "diskfmt/copy/data_run.h"

#include <cstring>
#include <utility>

namespace trevik::fatcopy {

DataRun::DataRun(VolumeIo& io, std::function<void(uint64_t)> written)
    : io_(io), written_(std::move(written)), bytesPerSector_(io.BytesPerSector()),
      buffer_(size_t{VolumeIo::kSectorsPerCommand} * io.BytesPerSector()) {}

uint8_t* DataRun::At(uint64_t sector) {
  if (sectors_ != 0 && (sector != first_ + sectors_ || Room() == 0)) Flush();
  if (sectors_ == 0) first_ = sector;
  return buffer_.data() + size_t{sectors_} * bytesPerSector_;
}

void DataRun::Take(size_t bytes) {
  const auto sectors = static_cast<uint32_t>((bytes + bytesPerSector_ - 1) / bytesPerSector_);
  uint8_t* at = buffer_.data() + size_t{sectors_} * bytesPerSector_;
  // With 512-byte sectors, Take(700) claims 2 sectors and zeroes the last 324 bytes.
  std::memset(at + bytes, 0, size_t{sectors} * bytesPerSector_ - bytes);
  sectors_ += sectors;
  bytes_ += bytes;
}

void DataRun::Flush() {
  if (sectors_ == 0) return;
  const bool ok = io_.Write(first_, sectors_, buffer_.data());
  const uint64_t bytes = bytes_;
  sectors_ = 0;
  bytes_ = 0;
  // The run is emptied even when the write fails, and only a successful write is reported to the
  // callback.
  if (ok) written_(bytes);
}

}  // namespace trevik::fatcopy
