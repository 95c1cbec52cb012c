#pragma once
#include <cstdint>
#include <optional>

namespace trevik {

// The sector count of the first partition entry of the master boot record in
// `sector0` when that entry describes a FAT volume the way this system's
// formatters lay it out (boot flag 0 or 0x80, first sector 32 or 63, a FAT
// or extended type) and, when the disk's size `diskSectors` is known, ends
// inside the disk; nothing otherwise.
std::optional<uint32_t> FirstPartitionSectors(const uint8_t* sector0,
                                              std::optional<uint64_t> diskSectors = std::nullopt);

}  // namespace trevik
