#pragma once
// Short (8.3) names of one folder: names that are 8.3 names already, NAME~N
// aliases for all others, and the set that keeps them unique.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace trevik::fatcopy {

// Eight name and three extension bytes, blank-padded, in capitals.
using ShortName = std::array<char, 11>;

struct ExactShortName {
  ShortName name;
  bool mixedCase;  // capitals and small letters both occur (ReadMe.txt)
};

// The short name of a host name that is a legal 8.3 name apart from the case
// of its letters ("readme.txt" gives "README  TXT"); nullopt when it is not.
std::optional<ExactShortName> ExactShortNameOf(std::string_view hostName);

// The short names taken in one folder. Short names are capitals only, so the
// set is unique without regard to case.
class ShortNameSet {
 public:
  // False when the name is taken already.
  bool Insert(const ShortName& name);

  // A legal alias BASIS~N for `longName`, unique in the set and inserted.
  // The basis keeps the letters, digits and legal signs of the name in
  // capitals, with '_' for any other character, no blanks and no leading
  // dots; the extension is taken from after the last dot.
  ShortName MakeAlias(const std::u16string& longName);

 private:
  std::unordered_set<std::string> names_;
  std::unordered_map<std::string, uint32_t> nextNumber_;  // by basis and extension
};

}  // namespace trevik::fatcopy
