#pragma once
// Writing and patching the page-4 page of both copies of a QD427 disk.
#include <cstdint>

namespace trevik {

struct DeviceRecord;
struct DeviceParamRecord;

enum class Page4Sending { kUnlessStopped, kAlways };

// Builds the page from the QD427 record and writes it into both copies with
// a read-back of 256 bytes. A mismatch fails the copy and erases its block;
// the copy's info page, read before the erase, is written back and checked.
// 1 when both copies were written, or one with DGSupprt '1'; otherwise
// DEVERR_INFO_WRITE (unless a command failed or the stop flag ended it) and 0.
// The stop flag (kUnlessStopped) is honoured only before a copy begins.
int WritePage4Copies(DeviceRecord& record, Page4Sending sending);

// The hub options of `params` patched into a page-4 page.
void PatchHubOptions(const DeviceParamRecord& params, uint8_t* page4);

}  // namespace trevik
