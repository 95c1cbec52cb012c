#pragma once
// An in-process stand-in for the device-control library: installed into
// g_devLnk for the lifetime of the object, it records every command block it
// is handed (with the bytes a write command carried) and answers through a
// responder the test chooses.
#include <cstdint>
#include <functional>
#include <vector>

#include "devlink/devlnk_api.h"
#include "devlink/scsi_command_block.h"

namespace trevik::test {

struct SentCommand {
  uint8_t port = 0;
  int third = 0;
  ScsiCommandBlock block{};
  std::vector<uint8_t> written;  // the data of a write command

  uint8_t op() const { return block.Cdb[0]; }
  std::vector<uint8_t> Cdb() const { return {block.Cdb, block.Cdb + block.CdbLength}; }
};

class RecordingLibrary {
 public:
  // Answers one command: fills the read buffer, returns the library's result
  // (0 = completed). The default fills read data with 0xA5 and succeeds.
  using Responder = std::function<int(uint8_t port, ScsiCommandBlock& block)>;

  RecordingLibrary();
  ~RecordingLibrary();
  RecordingLibrary(const RecordingLibrary&) = delete;
  RecordingLibrary& operator=(const RecordingLibrary&) = delete;

  Responder responder;
  int isHighSpeed = 1;
  std::vector<SentCommand> sent;

  const SentCommand& last() const { return sent.back(); }

 private:
  static int GetSCSICmd(uint8_t port, ScsiCommandBlock* block, int third);
  static int IsHighSpeed(uint8_t port);
  // The library and stand-in installed before this one, put back by the
  // destructor, so stand-ins nest.
  DevLnkApi saved_;
  RecordingLibrary* savedCurrent_;
};

}  // namespace trevik::test
