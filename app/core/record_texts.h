#pragma once
// The texts the device list and "Log.txt" show for a disk's record. Every
// read of a record's fixed-width fields is bounded by the field's width.
#include <string>

namespace trevik {

struct DeviceRecord;

// A record's fixed-width text as the list and the log show it: it ends at
// its width or its first byte 0 or 0xCC; blanks are kept.
std::string ShownFieldText(const char* field, size_t width);

// Vendor text, a blank, product text; each ends at its first byte 0 or 0xCC.
std::string InquiryText(const DeviceRecord& record);
// vid "/" pid in lower-case hexadecimal without leading zeros.
std::string VidPidText(const DeviceRecord& record);
// ((capacity / 1024) x sectorSize) / 1024 in 32-bit arithmetic, then "MB".
std::string CapacityText(const DeviceRecord& record);
// The serial number's 14 characters (a NUL ends it earlier).
std::string SerialText(const DeviceRecord& record);
// "Yes" when write protected, else "No".
std::string WriteProtectText(const DeviceRecord& record);

// "Code:" and one token per set error bit from 3 to 31; the stress bit is
// followed by the list of failing chips.
std::string FormatErrorCodes(const DeviceRecord& record);
// The same for the bits of `errors` alone.
std::string FormatErrorCodes(const DeviceRecord& record, uint32_t errors);

// "(" and every chip's bad-block total, separated by ",", then ")" for a
// disk of two or more chips; empty otherwise and for flash types 0x7X.
std::string PerChipBadBlockText(const DeviceRecord& record);

// The "Flash ID" and "Operating Mode" columns of the device list.
std::string RowFlashText(const DeviceRecord& record);
std::string RowOperatingModeText(const DeviceRecord& record);

// The "Flash ID : " and "Operating Mode : " values of "Log.txt", whose rules
// differ from the list's.
std::string LogFlashText(const DeviceRecord& record);
std::string LogOperatingModeText(const DeviceRecord& record);

// Operating channel of the flash: single, dual or none. The device list, the
// log and the device check of each family read the strides 64 and 512 by a
// rule of their own.
enum class Channel { None, Single, Dual };
enum class ChannelRule { Row, Log, CheckBit4, CheckBit7 };
Channel ChannelOf(const DeviceRecord& record, ChannelRule rule);

}  // namespace trevik
