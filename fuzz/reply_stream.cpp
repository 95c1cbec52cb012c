/*
 * Answers the device library's SCSI and speed calls from fuzzer bytes (ReplyStream), or records a
 * real library's answers in the same format (ReplyRecorder). Each command takes one status byte,
 * bit 0 meaning failure, and a successful data-in command then takes exactly DataTransferLength
 * bytes. Each speed query takes one byte. Both install their calls into g_devLnk through
 * InstalledCalls and reach the live instance through a file-level pointer, so only one of each can
 * be active at once.
 */
#include "fuzz/reply_stream.h"

#include <cstring>

namespace trevik::fuzz {

namespace {
ReplyStream* g_stream = nullptr;
std::vector<uint8_t>* g_recorded = nullptr;
DevLnkApi g_recordedLibrary;
}  // namespace

InstalledCalls::InstalledCalls(DevLnkGetSCSICmdFn command, DevLnkIsHighSpeedFn speed) : before_(g_devLnk) {
  g_devLnk.GetSCSICmd = command;
  g_devLnk.IsHighSpeed = speed;
}

ReplyStream::ReplyStream(const uint8_t* data, size_t size)
    : data_(data), size_(size), calls_(&ReplyStream::GetSCSICmd, &ReplyStream::IsHighSpeed) {
  g_stream = this;
}

ReplyStream::~ReplyStream() { g_stream = nullptr; }

bool ReplyStream::Take(size_t count, void* out) {
  // The subtraction avoids overflowing used_ + count. A short read marks the stream spent, so
  // every later Take fails.
  if (size_ - used_ < count) {
    used_ = size_;
    return false;
  }
  std::memcpy(out, data_ + used_, count);
  used_ += count;
  return true;
}

int ReplyStream::GetSCSICmd(uint8_t, ScsiCommandBlock* block, int) {
  uint8_t status = 0;
  if (!g_stream->Take(1, &status) || (status & 1)) return 1;
  if (block->DataIn && block->DataBuffer && block->DataTransferLength)
    return g_stream->Take(block->DataTransferLength, block->DataBuffer) ? 0 : 1;
  return 0;
}

int ReplyStream::IsHighSpeed(uint8_t) {
  // With the input used up, speed stays 1 and the disk counts as high speed.
  uint8_t speed = 1;
  g_stream->Take(1, &speed);
  return speed & 1;
}

ReplyRecorder::ReplyRecorder(std::vector<uint8_t>& stream)
    : calls_(&ReplyRecorder::GetSCSICmd, &ReplyRecorder::IsHighSpeed) {
  g_recorded = &stream;
  // Keeps the library installed before the recorder, which its calls forward to.
  g_recordedLibrary = calls_.before();
}

ReplyRecorder::~ReplyRecorder() { g_recorded = nullptr; }

int ReplyRecorder::GetSCSICmd(uint8_t port, ScsiCommandBlock* block, int one) {
  const int result = g_recordedLibrary.GetSCSICmd(port, block, one);
  g_recorded->push_back(result == 0 ? 0 : 1);
  if (result == 0 && block->DataIn && block->DataBuffer) {
    const auto* data = static_cast<const uint8_t*>(block->DataBuffer);
    g_recorded->insert(g_recorded->end(), data, data + block->DataTransferLength);
  }
  return result;
}

int ReplyRecorder::IsHighSpeed(uint8_t port) {
  const int speed = g_recordedLibrary.IsHighSpeed(port);
  g_recorded->push_back(speed ? 1 : 0);
  return speed;
}

}  // namespace trevik::fuzz
