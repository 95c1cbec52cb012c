#include "diskfmt/fat/boot_templates.h"

#include <cstring>

#include "diskfmt/fat/fat_layout.h"

namespace trevik::fat {
namespace {

constexpr uint16_t kBootLoadAddress = 0x7C00;

// Real-mode stub placed at `codeOffset` of a sector loaded at 0x7C00: prints
// `message` through the BIOS, waits for a key and asks the BIOS to boot the
// next device.
void PutBootStub(SectorImage& sector, size_t codeOffset, const char* message) {
  static constexpr uint8_t kPrologue[] = {
      0xFA,              // cli
      0x31, 0xC0,        // xor ax, ax
      0x8E, 0xD8,        // mov ds, ax
      0x8E, 0xD0,        // mov ss, ax
      0xBC, 0x00, 0x7C,  // mov sp, 0x7C00
      0xFB,              // sti
      0xBE, 0x00, 0x00,  // mov si, message (patched below)
  };
  static constexpr uint8_t kPrintLoop[] = {
      0xAC,              // next: lodsb
      0x84, 0xC0,        // test al, al
      0x74, 0x09,        // jz done
      0xB4, 0x0E,        // mov ah, 0x0E
      0xBB, 0x07, 0x00,  // mov bx, 7
      0xCD, 0x10,        // int 0x10
      0xEB, 0xF2,        // jmp next
      0x31, 0xC0,        // done: xor ax, ax
      0xCD, 0x16,        // int 0x16
      0xCD, 0x19,        // int 0x19
      0xEB, 0xFE,        // jmp $
  };
  uint8_t* code = sector.data() + codeOffset;
  std::memcpy(code, kPrologue, sizeof kPrologue);
  std::memcpy(code + sizeof kPrologue, kPrintLoop, sizeof kPrintLoop);
  size_t messageOffset = codeOffset + sizeof kPrologue + sizeof kPrintLoop;
  uint16_t messageAddress = static_cast<uint16_t>(kBootLoadAddress + messageOffset);
  code[sizeof kPrologue - 2] = static_cast<uint8_t>(messageAddress);
  code[sizeof kPrologue - 1] = static_cast<uint8_t>(messageAddress >> 8);
  std::memcpy(sector.data() + messageOffset, message, std::strlen(message) + 1);
}

void PutSignature(SectorImage& sector) {
  sector[510] = 0x55;
  sector[511] = 0xAA;
}

const char* StubMessage(TemplateSet set) {
  return set == TemplateSet::kA ? "Not a system disk. Press any key to restart.\r\n"
                                : "No operating system on this disk. Press a key.\r\n";
}

SectorImage MakeMbr(TemplateSet set) {
  SectorImage s{};
  PutBootStub(s, 0, StubMessage(set));
  auto* mbr = reinterpret_cast<MasterBootRecord*>(s.data());
  mbr->diskSignature = set == TemplateSet::kA ? 0 : kSetBDiskSignature;
  PartitionEntry& entry = mbr->partitions[0];
  entry.bootFlag = 0x80;
  entry.startHead = 1;
  entry.startSector = 1;
  entry.startCylinder = 0;
  entry.type = 0x06;
  entry.startLba = 32;
  PutSignature(s);
  return s;
}

void PutCommonHeader(SectorImage& s, uint8_t jumpTarget, TemplateSet set) {
  s[0] = 0xEB;
  s[1] = static_cast<uint8_t>(jumpTarget - 2);
  s[2] = 0x90;
  std::memcpy(s.data() + 3, set == TemplateSet::kA ? "MSDOS5.0" : "MSWIN4.1", 8);
}

// A boot sector whose jump lands on the stub at `codeOffset`, with the
// extended boot signature in the extended record at `extOffset`.
SectorImage MakeBootSector(TemplateSet set, size_t codeOffset, size_t extOffset) {
  SectorImage s{};
  PutCommonHeader(s, static_cast<uint8_t>(codeOffset), set);
  s[extOffset + offsetof(ExtendedBootRecord, bootSignature)] = kExtendedBootSignature;
  PutBootStub(s, codeOffset, StubMessage(set));
  PutSignature(s);
  return s;
}

SectorImage MakeFat16Boot(TemplateSet set) {
  return MakeBootSector(set, offsetof(Fat16BootSector, bootCode), offsetof(Fat16BootSector, ext));
}

SectorImage MakeFat32Boot(TemplateSet set) {
  return MakeBootSector(set, offsetof(Fat32BootSector, bootCode), offsetof(Fat32BootSector, ext));
}

SectorImage MakeFat32Sector2() {
  SectorImage s{};
  static constexpr char kText[] = "Boot region continued.";
  std::memcpy(s.data(), kText, sizeof kText);
  PutSignature(s);
  return s;
}

}  // namespace

const SectorImage& MbrTemplate(TemplateSet set) {
  static const SectorImage a = MakeMbr(TemplateSet::kA), b = MakeMbr(TemplateSet::kB);
  return set == TemplateSet::kA ? a : b;
}

const SectorImage& Fat16BootTemplate(TemplateSet set) {
  static const SectorImage a = MakeFat16Boot(TemplateSet::kA), b = MakeFat16Boot(TemplateSet::kB);
  return set == TemplateSet::kA ? a : b;
}

const SectorImage& Fat32BootTemplate(TemplateSet set) {
  static const SectorImage a = MakeFat32Boot(TemplateSet::kA), b = MakeFat32Boot(TemplateSet::kB);
  return set == TemplateSet::kA ? a : b;
}

const SectorImage& Fat32BootSector2Template() {
  static const SectorImage s = MakeFat32Sector2();
  return s;
}

}  // namespace trevik::fat
