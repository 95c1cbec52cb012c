/*
 * Points g_devLnk's command and speed entries at static functions that record into the newest live
 * RecordingLibrary, found through g_current; objects must be destroyed in reverse order of
 * creation, since each destructor restores the table and pointer saved when it was built.
 */
#include "tests/commands/recording_library.h"

#include <cstring>

namespace trevik::test {

namespace {
RecordingLibrary* g_current = nullptr;
}  // namespace

RecordingLibrary::RecordingLibrary() : saved_(g_devLnk), savedCurrent_(g_current) {
  g_current = this;
  g_devLnk.GetSCSICmd = &RecordingLibrary::GetSCSICmd;
  g_devLnk.IsHighSpeed = &RecordingLibrary::IsHighSpeed;
}

RecordingLibrary::~RecordingLibrary() {
  g_devLnk = saved_;
  g_current = savedCurrent_;
}

int RecordingLibrary::GetSCSICmd(uint8_t port, ScsiCommandBlock* block, int third) {
  SentCommand command;
  command.port = port;
  command.third = third;
  std::memcpy(&command.block, block, sizeof *block);
  // Only a command that sends data has its buffer copied, and this happens before any responder
  // can change it.
  if (!block->DataIn && block->DataBuffer) {
    auto* data = static_cast<const uint8_t*>(block->DataBuffer);
    command.written.assign(data, data + block->DataTransferLength);
  }
  g_current->sent.push_back(std::move(command));
  if (g_current->responder) return g_current->responder(port, *block);
  // With no responder set, a read gets 0xA5 in every byte.
  if (block->DataIn && block->DataBuffer) std::memset(block->DataBuffer, 0xA5, block->DataTransferLength);
  return 0;
}

int RecordingLibrary::IsHighSpeed(uint8_t) { return g_current->isHighSpeed; }

}  // namespace trevik::test
