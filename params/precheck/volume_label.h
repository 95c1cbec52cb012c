#pragma once
// What a FAT volume label can hold, as fsck.fat and the other standard
// tools read it: the label entry the format steps write from VolumeID.
#include <string>

#include "params/device_param_record.h"

namespace trevik {

// Whether the character may stand in a FAT volume label: printable ASCII
// (blank included) but for the ones a short name cannot hold,
// " * + , . / : ; < = > ? [ \ ] |. Bytes above 0x7E name no character the
// tools agree on, whatever code page wrote them.
bool FatLabelChar(unsigned char c);

// The characters FatLabelChar takes besides letters, digits and the blank.
inline constexpr const char* kFatLabelPunctuation = "! # $ % & ' ( ) - @ ^ _ ` { } ~";

// Empty when the family's VolumeID gives a label the tools accept, or no
// label (blanks up to the first 0 or 0xCC byte); otherwise why not, naming VolumeID and the
// character: one the label cannot hold, or a blank in front.
std::string VolumeLabelProblem(const DeviceParamRecord& params);

}  // namespace trevik
