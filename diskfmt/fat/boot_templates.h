#pragma once
// The program's own boot-region templates. Two sets exist: set A (the older
// controllers) and set B; they differ in boot code text, OEM name and disk
// signature. The formatter copies a template and fills in its fields.
#include <array>
#include <cstdint>

namespace trevik::fat {

enum class TemplateSet : uint8_t { kA, kB };

using SectorImage = std::array<uint8_t, 512>;

// Master boot record: boot stub, partition entry 1 active with type 0x06 and
// start CHS 0/1/1, start LBA 32, other entries zero, signature 0x55 0xAA.
// Set A has a zero disk signature, set B a fixed nonzero one.
const SectorImage& MbrTemplate(TemplateSet set);
// FAT12/FAT16 boot sector: jump, OEM name, extended boot signature, boot stub.
const SectorImage& Fat16BootTemplate(TemplateSet set);
// FAT32 boot sector: jump, OEM name, extended boot signature, boot stub.
const SectorImage& Fat32BootTemplate(TemplateSet set);
// Third sector of a set-B FAT32 boot region (boot code continued).
const SectorImage& Fat32BootSector2Template();

inline constexpr uint32_t kSetBDiskSignature = 0x5452564B;

}  // namespace trevik::fat
