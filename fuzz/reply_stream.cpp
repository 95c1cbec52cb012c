#include "fuzz/reply_stream.h"

#include <cstring>

namespace trevik::fuzz {

namespace {
ReplyStream* g_stream = nullptr;
std::vector<uint8_t>* g_recorded = nullptr;
DevLnkApi g_wrapped;
}  // namespace

ReplyStream::ReplyStream(const uint8_t* data, size_t size) : data_(data), size_(size), saved_(g_devLnk) {
  g_stream = this;
  g_devLnk.GetSCSICmd = &ReplyStream::GetSCSICmd;
  g_devLnk.IsHighSpeed = &ReplyStream::IsHighSpeed;
}

ReplyStream::~ReplyStream() {
  g_devLnk = saved_;
  g_stream = nullptr;
}

bool ReplyStream::Take(size_t count, void* out) {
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
  uint8_t speed = 1;
  g_stream->Take(1, &speed);
  return speed & 1;
}

ReplyRecorder::ReplyRecorder(std::vector<uint8_t>& stream) : stream_(stream), saved_(g_devLnk) {
  g_recorded = &stream_;
  g_wrapped = g_devLnk;
  g_devLnk.GetSCSICmd = &ReplyRecorder::GetSCSICmd;
  g_devLnk.IsHighSpeed = &ReplyRecorder::IsHighSpeed;
}

ReplyRecorder::~ReplyRecorder() {
  g_devLnk = saved_;
  g_recorded = nullptr;
}

int ReplyRecorder::GetSCSICmd(uint8_t port, ScsiCommandBlock* block, int one) {
  const int result = g_wrapped.GetSCSICmd(port, block, one);
  g_recorded->push_back(result == 0 ? 0 : 1);
  if (result == 0 && block->DataIn && block->DataBuffer) {
    const auto* data = static_cast<const uint8_t*>(block->DataBuffer);
    g_recorded->insert(g_recorded->end(), data, data + block->DataTransferLength);
  }
  return result;
}

int ReplyRecorder::IsHighSpeed(uint8_t port) {
  const int speed = g_wrapped.IsHighSpeed(port);
  g_recorded->push_back(speed ? 1 : 0);
  return speed;
}

}  // namespace trevik::fuzz
