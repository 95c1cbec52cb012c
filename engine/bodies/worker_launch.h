#pragma once
#include <functional>
#include <thread>

namespace trevik {

struct DeviceRecord;

// A worker body: the whole job of one disk, ending with the record's final
// runState. It reports only through the record.
using WorkerBody = void (*)(DeviceRecord&);

// The Restore body of a disk, by its flash type: 0x000E the controller's
// zone restore, low byte 0x70-0x7F the chip restore, else the host's
// pattern test.
WorkerBody RestoreBodyFor(const DeviceRecord& record);

// The Erase body of a disk, by the high nibble of its chip code.
WorkerBody EraseBodyFor(const DeviceRecord& record);

// Starts `body` on a thread of its own for the record: the one way a batch
// command starts a worker. The record belongs to that thread until it
// writes runState 17 or 255; the caller keeps the thread to join it.
std::thread LaunchWorker(std::function<void(DeviceRecord&)> body, DeviceRecord& record);

}  // namespace trevik
