#pragma once
// The host scans that read one spare area (or two) per block and turn the
// counts into per-zone usable blocks: the downgrade-flash scan, the
// paired-zone scans and the QD427 half-block scan.
namespace trevik {

struct DeviceRecord;

// Which record the paired-zone reserve is taken from, with its rule.
enum class PairedReserve {
  k421,     // t = 0 -> 12, else raised to 24 and t / 2 - 8
  kJQMUFD,  // t = 0 -> 24, else raised to 64 and t / 2 - 8
};

// Paired-zone scan, cap 504 and the paired two-block move.
void RunPairedZoneScan(DeviceRecord& record, PairedReserve reserve);
// Paired-zone scan with 1016 blocks (QD421 chip code 0x12).
void RunPairedZoneScan1016(DeviceRecord& record);
// QD427 half-block scan (flashFlags bit 7).
void RunHalfBlockScan427(DeviceRecord& record);

}  // namespace trevik
