#include "params/precheck/volume_label.h"

#include <cstdio>
#include <cstring>

namespace trevik {
namespace {

constexpr char kNotInShortNames[] = "\"*+,./:;<=>?[\\]|";

// The label ends at the field's first 0 or 0xCC byte, as the format steps
// take it; trailing blanks pad it.
size_t LabelEnd(const char (&field)[11]) {
  size_t end = 0;
  while (end < sizeof field && field[end] != 0 && static_cast<unsigned char>(field[end]) != 0xCC) ++end;
  while (end > 0 && field[end - 1] == ' ') --end;
  return end;
}

// The field as it stands, with every byte outside printable ASCII as \xNN.
std::string Shown(const char (&field)[11]) {
  const size_t end = LabelEnd(field);
  std::string text;
  for (size_t i = 0; i < end; ++i) {
    const auto c = static_cast<unsigned char>(field[i]);
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
    if (c >= 0x20 && c <= 0x7E && c != '\\') text += static_cast<char>(c);
    else text += escaped;
  }
  return text;
}

std::string CharText(unsigned char c) {
  char text[32];
  if (c >= 0x20 && c <= 0x7E) std::snprintf(text, sizeof text, "'%c' (0x%02X)", c, c);
  else std::snprintf(text, sizeof text, "0x%02X", c);
  return text;
}

}  // namespace

bool FatLabelChar(unsigned char c) { return c >= 0x20 && c <= 0x7E && !std::strchr(kNotInShortNames, c); }

std::string VolumeLabelProblem(const DeviceParamRecord& params) {
  const char (&field)[11] = params.VolumeID;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(field[i]); };
  const size_t end = LabelEnd(field);
  if (end == 0) return {};  // no label entry is written
  const std::string head = "VolumeID = \"" + Shown(field) + "\": ";
  const std::string takes = ", which takes only ASCII letters, digits, blanks and " + std::string(kFatLabelPunctuation);
  if (byte(0) == ' ') return head + "a FAT volume label cannot begin with a blank";
  for (size_t i = 0; i < end; ++i)
    if (!FatLabelChar(byte(i)))
      return head + "the character " + CharText(byte(i)) + " at position " + std::to_string(i + 1) +
             " cannot stand in a FAT volume label" + takes;
  return {};
}

}  // namespace trevik
