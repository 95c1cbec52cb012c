#pragma once
// A stand-in for the device-control library that answers every command from
// a stream of bytes, so the fuzz targets run the real identification code on
// whatever a disk might reply. The stream holds, per call in order: for a
// command one status byte (odd: the command fails) and, when it reads data,
// exactly as many bytes as it asks for; for the link-speed query one byte
// (odd: high speed). A call past the stream's end fails, so every run ends.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devlink/devlnk_api.h"
#include "devlink/scsi_command_block.h"

namespace trevik::fuzz {

// Puts a command call and a link-speed call into g_devLnk until destroyed,
// then puts back the library that was bound before.
class InstalledCalls {
 public:
  InstalledCalls(DevLnkGetSCSICmdFn command, DevLnkIsHighSpeedFn speed);
  ~InstalledCalls() { g_devLnk = before_; }
  InstalledCalls(const InstalledCalls&) = delete;
  InstalledCalls& operator=(const InstalledCalls&) = delete;
  const DevLnkApi& before() const { return before_; }

 private:
  DevLnkApi before_;
};

class ReplyStream {
 public:
  // Installs the stream into g_devLnk until destroyed.
  ReplyStream(const uint8_t* data, size_t size);
  ~ReplyStream();

 private:
  static int GetSCSICmd(uint8_t port, ScsiCommandBlock* block, int one);
  static int IsHighSpeed(uint8_t port);
  bool Take(size_t count, void* out);

  const uint8_t* data_;
  size_t size_;
  size_t used_ = 0;
  InstalledCalls calls_;
};

// Wraps the bound library and appends every answer it gives, in the stream's
// format, to `stream` until destroyed (the seed recorder).
class ReplyRecorder {
 public:
  explicit ReplyRecorder(std::vector<uint8_t>& stream);
  ~ReplyRecorder();

 private:
  static int GetSCSICmd(uint8_t port, ScsiCommandBlock* block, int one);
  static int IsHighSpeed(uint8_t port);

  InstalledCalls calls_;
};

}  // namespace trevik::fuzz
