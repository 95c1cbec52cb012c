#pragma once
#include <string_view>

namespace trevik {

// Natural order of two cell texts: when both share the text before their
// first digit and their first digit runs differ in value, the run decides
// ("Port 2" before "Port 10"); otherwise the whole texts compare as plain
// text. Runs of any length compare by value without converting them to a
// number. -1, 0 or 1.
int NaturalCompare(std::string_view a, std::string_view b);

}  // namespace trevik
