/*
 * Serial numbers are kept as 14-digit hexadecimal text in each family's StartSerial.
 * ReserveSerialNumbers works on copies of every family's record and advances each copy once per
 * usable disk. It writes the files only when every family has room and may be written.
 * AssignNextSerialNumber then advances the live record disk by disk, so the reservation must
 * succeed before it is called.
 */
#include "app/core/serial_numbers.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/core/port_rows.h"
#include "devlink/device_record.h"
#include "params/device_param_record.h"
#include "params/eep/command_line_gate.h"
#include "params/eep/eep_file.h"
#include "params/eep/param_families.h"
#include "shared/platform/message_sink.h"

namespace trevik {

std::optional<std::string> NextSerialNumber(const char (&startSerial)[14], uint8_t interval) {
  constexpr uint64_t kLargestSerial = (uint64_t{1} << 56) - 1;  // 14 hexadecimal digits
  uint64_t value = 0;
  for (char c : startSerial) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u == 0 || u == 0xCC || u == ' ') break;
    // Digits map as '0'-'9' to 0-9, upper case through 55 and lower case through 87, so
    // "00000000000FFF" with interval 1 gives "00000000001000".
    unsigned digit = u <= '9' ? u - '0' : u <= 'F' ? u - 55 : u - 87;
    value = value * 16 + digit;
  }
  const uint64_t step = interval >= 1 && interval <= 99 ? interval : 1;
  // The check subtracts instead of adding so that nothing can wrap: a value 5 below the largest
  // with step 10 returns nullopt rather than a small number.
  if (value > kLargestSerial || kLargestSerial - value < step) return std::nullopt;
  char text[32];
  std::snprintf(text, sizeof text, "%014llX", static_cast<unsigned long long>(value + step));
  return text;
}

bool ReserveSerialNumbers() {
  // Every family's range is checked before any file is written.
  struct Reservation {
    const ParamFamily* family;
    DeviceParamRecord record;  // StartSerial: the last number this batch gives out
  };
  std::vector<Reservation> reservations;
  std::vector<const ParamFamily*> unkept;  // numbered disks whose file may not be written
  for (const ParamFamily& family : ParamFamilies()) {
    // The reservation copies the family's record, so the live StartSerial stays unchanged until
    // the files are written and AssignNextSerialNumber advances it.
    Reservation reservation{&family, family.record};
    char (&serial)[sizeof reservation.record.StartSerial] = reservation.record.StartSerial;
    int disks = 0;
    for (const auto& record : g_deviceList) {
      if (!UsableDisk(*record) || FamilyOfDisk(*record) != &family) continue;
      ++disks;
      // Families with serialLetterA set count their disks but advance no number.
      if (family.record.serialLetterA != 0) continue;
      const std::optional<std::string> next = NextSerialNumber(serial, family.record.SNInterval);
      if (!next) {
        ShowMessage("Serial numbers of " + std::string(FamilyName(family)) + " are used up: StartSerial " +
                    FieldText(family.record.StartSerial) + " leaves no 14-digit number for disk " +
                    std::to_string(disks) + " of this batch !!!");
        return false;
      }
      std::memcpy(serial, next->data(), sizeof serial);
    }
    if (disks == 0) continue;
    // A family whose file may not be written blocks the Start only when it gives out numbers.
    if (MayWriteFamilyFile(family)) reservations.push_back(reservation);
    else if (family.record.serialLetterA == 0) unkept.push_back(&family);
  }
  // Started with one family's file, the program leaves the other families'
  // files alone: disks of those families that get numbers would get the
  // same numbers at every Start.
  if (!unkept.empty()) {
    std::string names, commandLineFamily;
    for (const ParamFamily* family : unkept) names += (names.empty() ? "" : ", ") + std::string(FamilyName(*family));
    // The last family marked cmdLine names the file the program was started with.
    for (const ParamFamily& family : ParamFamilies())
      if (family.cmdLine) commandLineFamily = FamilyName(family);
    ShowMessage("Start refused, no disk was started: Trevik was started with the parameter file of " +
                commandLineFamily + ", so the file of " + names +
                " is left alone and could not keep the serial numbers of its disks; they would be given again at "
                "the next Start !!!");
    return false;
  }
  // All the files or none: a refused Start leaves every family's file as it
  // was, so no number is skipped either.
  std::vector<EepFileToWrite> files;
  // The reservations vector is complete before these pointers into it are taken, so they stay
  // valid through the write.
  for (Reservation& r : reservations) files.push_back({&r.family->path, &r.record, r.family->fileCode});
  size_t failed = 0;
  // The message uses failed as an index into reservations, which matches because the files were
  // built in the same order.
  const std::string failure = WriteEepFilesOrReason(files, &failed);
  if (failure.empty()) return true;
  ShowMessage("Start refused, no disk was started: the parameter file of " +
              std::string(FamilyName(*reservations[failed].family)) + " cannot be written (" + failure +
              "). Start keeps the last serial number it gives out in that file before any disk starts, so that no "
              "number is given twice !!!");
  return false;
}

void AssignNextSerialNumber(DeviceRecord& record) {
  // A chip with no parameter record gets neither a number nor serial modes.
  DeviceParamRecord* params = ParamRecordForChip(record.chipCode);
  if (!params) return;
  if (params->serialLetterA == 0) {
    // .value() throws when the range is used up, so ReserveSerialNumbers must have reserved this
    // batch's numbers first.
    const std::string serial = NextSerialNumber(params->StartSerial, params->SNInterval).value();
    std::memcpy(record.serialNumber, serial.data(), sizeof record.serialNumber);
    std::memcpy(params->StartSerial, serial.data(), sizeof params->StartSerial);
  }
  record.serialModeA = static_cast<uint8_t>(params->serialLetterA);
  record.serialModeB = static_cast<uint8_t>(params->serialLetterB);
}

}  // namespace trevik
