#pragma once
#include <string_view>

namespace trevik {

// A text file's contents without the UTF-8 byte-order mark an editor may
// have put at its start: the mark is no part of the text.
inline std::string_view WithoutByteOrderMark(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  return text.starts_with(kByteOrderMark) ? text.substr(kByteOrderMark.size()) : text;
}

}  // namespace trevik
