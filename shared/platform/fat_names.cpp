#include "shared/platform/fat_names.h"

#include <algorithm>
#include <unordered_map>

#include <unicode/uchar.h>
#include <unicode/utf16.h>

namespace trevik {

bool Utf8ToUtf16(std::string_view utf8, std::u16string* utf16) {
  utf16->clear();
  size_t i = 0;
  while (i < utf8.size()) {
    auto b = static_cast<uint8_t>(utf8[i]);
    uint32_t cp;
    size_t extra;
    if (b < 0x80) {
      cp = b;
      extra = 0;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F;
      extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07;
      extra = 3;
    } else {
      return false;
    }
    if (i + extra >= utf8.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      auto c = static_cast<uint8_t>(utf8[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    static constexpr uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      utf16->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      utf16->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      utf16->push_back(static_cast<char16_t>(cp));
    }
    i += extra + 1;
  }
  return true;
}

bool IsLegalLongName(const std::u16string& name) {
  if (name.empty() || name.size() > kMaxLongNameUnits) return false;
  return std::none_of(name.begin(), name.end(), [](char16_t c) {
    switch (c) {
      case u'\\': case u'/': case u':': case u'*': case u'?': case u'"': case u'<': case u'>': case u'|': return true;
      default: return c < 0x20;
    }
  });
}

std::u16string FoldCase(const std::u16string& name) {
  std::u16string folded;
  folded.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    // Letters A to Z and a to z fold to a to z; no other ASCII character
    // changes.
    if (const char16_t ascii = name[i]; ascii < 0x80) {
      folded.push_back(ascii >= u'A' && ascii <= u'Z' ? ascii + 0x20 : ascii);
      ++i;
      continue;
    }
    UChar32 c;
    U16_NEXT(name.data(), i, name.size(), c);
    // Readers that compare upper-cased names and readers that fold take
    // slightly different pairs for one name (dotless i and I, the Kelvin
    // sign and k): upper-casing first and folding after gives one key to
    // every name either of them takes for the same.
    c = u_foldCase(u_toupper(c), U_FOLD_CASE_DEFAULT);
    char16_t units[U16_MAX_LENGTH];
    size_t length = 0;
    U16_APPEND_UNSAFE(units, length, c);
    folded.append(units, length);
  }
  return folded;
}

std::vector<FatRefusal> FatRefusals(const std::string& folderPath, const std::vector<HostEntry>& entries) {
  std::vector<FatRefusal> refusals;
  std::unordered_map<std::u16string, size_t> folded;  // folded name -> the entry that has it
  auto refuse = [&](size_t i, std::string reason) {
    refusals.push_back({i, {folderPath + "/" + entries[i].name, std::move(reason)}});
  };
  for (size_t i = 0; i < entries.size(); ++i) {
    const HostEntry& e = entries[i];
    std::u16string name;
    if (!Utf8ToUtf16(e.name, &name)) {
      refuse(i, "the name is not valid UTF-8, a FAT volume cannot hold it");
    } else if (!IsLegalLongName(name)) {
      refuse(i,
             "a FAT volume cannot hold this name (more than 255 characters, a control character or one of "
             "\\ / : * ? \" < > |)");
    } else if (e.size > kMaxFatFileSize) {
      refuse(i, "4 GiB or larger, more than a FAT volume holds in one file");
    } else if (auto [at, added] = folded.emplace(FoldCase(name), i); !added) {
      refuse(i, "differs from " + folderPath + "/" + entries[at->second].name +
                    " only in letter case, a FAT volume cannot hold both");
    }
  }
  return refusals;
}

}  // namespace trevik
