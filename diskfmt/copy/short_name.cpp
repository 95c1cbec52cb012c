/*
 * Builds 8.3 short names. ExactShortNameOf accepts a host name that already fits 8.3 with allowed
 * characters, turns ASCII letters to capitals and notes mixed case. ShortNameSet holds a folder's
 * taken names, and MakeAlias derives a "~n" alias from a long name, counting up per basis and
 * extension until the set accepts one.
 */
#include "diskfmt/copy/short_name.h"

#include <string>

namespace trevik::fatcopy {

namespace {

// Characters that may stand in a short name besides capitals and digits.
bool IsShortNameSign(char16_t c) { return std::u16string_view(u"!#$%&'()-@^_`{}~").find(c) != std::u16string_view::npos; }

bool IsShortNameChar(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || IsShortNameSign(c);
}

// Only ASCII letters are turned to capitals.
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? c - 0x20 : c; }

ShortName Blank() {
  ShortName name;
  name.fill(' ');
  return name;
}

std::string Key(const ShortName& name) { return std::string(name.begin(), name.end()); }

}  // namespace

std::optional<ExactShortName> ExactShortNameOf(std::string_view hostName) {
  // The split is at the first dot; in "A.B.C" the extension "B.C" holds a dot and fails the
  // character check.
  size_t dot = hostName.find('.');
  std::string_view base = hostName.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : hostName.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return std::nullopt;
  // A name that ends in a dot with nothing after it is refused.
  if (dot != std::string_view::npos && ext.empty()) return std::nullopt;
  bool upper = false, lower = false;
  ShortName name = Blank();
  auto fill = [&](std::string_view part, size_t at) {
    for (char ch : part) {
      // Each UTF-8 byte is checked on its own, so any non-ASCII byte makes the name not exact.
      auto c = static_cast<char16_t>(static_cast<unsigned char>(ch));
      upper |= c >= u'A' && c <= u'Z';
      lower |= c >= u'a' && c <= u'z';
      c = Upper(c);
      if (!IsShortNameChar(c)) return false;
      name[at++] = static_cast<char>(c);
    }
    return true;
  };
  if (!fill(base, 0) || !fill(ext, 8)) return std::nullopt;
  // Example: "README.TXT" gives mixedCase false, "ReadMe.txt" gives true.
  return ExactShortName{name, upper && lower};
}

bool ShortNameSet::Insert(const ShortName& name) { return names_.insert(Key(name)).second; }

ShortName ShortNameSet::MakeAlias(const std::u16string& longName) {
  // Map every character (a surrogate pair counts as one) to a short-name
  // character; blanks vanish, dots are kept to find the extension.
  std::u16string mapped;
  for (size_t i = 0; i < longName.size(); ++i) {
    char16_t c = Upper(longName[i]);
    // A high surrogate also skips its low unit, so the pair becomes one '_'.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < longName.size()) ++i;
    if (c == u' ') continue;
    mapped.push_back(c == u'.' || IsShortNameChar(c) ? c : u'_');
  }
  // Leading dots are dropped; the last remaining dot marks where the extension starts.
  size_t lead = mapped.find_first_not_of(u'.');
  mapped = lead == std::u16string::npos ? std::u16string() : mapped.substr(lead);
  size_t lastDot = mapped.rfind(u'.');
  std::string basis, ext;
  for (size_t i = 0; i < mapped.size(); ++i) {
    if (mapped[i] == u'.') continue;
    if (lastDot != std::u16string::npos && i > lastDot) {
      if (ext.size() < 3) ext.push_back(static_cast<char>(mapped[i]));
    } else if (basis.size() < 8) {
      basis.push_back(static_cast<char>(mapped[i]));
    }
  }
  if (basis.empty()) basis = "_";

  // The counter is kept per basis and extension, so later aliases of the same form go on from the
  // last number.
  uint32_t& number = nextNumber_[basis + "." + ext];
  for (;;) {
    std::string tail = "~" + std::to_string(++number);
    ShortName alias = Blank();
    // Example: basis "LONGFILE" with number 1 gives "LONGFI~1"; at 10 the head shrinks to
    // "LONGF~10".
    std::string head = basis.substr(0, 8 - tail.size());
    (head + tail).copy(alias.data(), 8);
    ext.copy(alias.data() + 8, 3);
    // A name already in the set, such as an exact name inserted earlier, makes the loop try the
    // next number.
    if (Insert(alias)) return alias;
  }
}

}  // namespace trevik::fatcopy
