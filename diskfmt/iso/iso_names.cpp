/*
 * Derives names for both trees from host names: ISO names in upper-case d-characters with a
 * separating dot, Joliet names in UCS-2 with forbidden characters replaced, and volume identifiers
 * for both. Settle makes one set of natural names unique within a length limit, adding a numbered
 * tag to names that are too long or shared. IdentifierLess gives the sort order of records. It
 * compares base and extension separately, as if both were padded with blanks.
 */
#include "diskfmt/iso/iso_names.h"

#include <algorithm>
#include <map>
#include <set>

namespace trevik::iso {

namespace {

bool IsAsciiLetterOrDigit(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string ToDCharacters(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 1);
  // One character per byte, so a two-byte UTF-8 letter such as é becomes two underscores.
  for (unsigned char c : text) {
    if (!IsAsciiLetterOrDigit(c))
      out += '_';
    else
      out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  return out;
}

bool IsJolietForbidden(char16_t c) {
  return c < 0x20 || c == u'*' || c == u'/' || c == u':' || c == u';' || c == u'?' || c == u'\\';
}

// Splits at the last '.' after the first character: {name, ".ext"}.
template <class Name>
std::pair<Name, Name> SplitExtension(const Name& name) {
  size_t dot = name.find_last_of(static_cast<typename Name::value_type>('.'));
  // A dot only at position 0, as in ".profile", leaves no extension.
  if (dot == Name::npos || dot == 0) return {name, Name()};
  return {name.substr(0, dot), name.substr(dot)};
}

template <class Name>
Name Widen(const std::string& ascii) {
  return Name(ascii.begin(), ascii.end());
}

// `base` + `tag` + `ext` within `limit` characters; the extension keeps up to
// half the limit, the name gives way first.
template <class Name>
Name FitName(const Name& name, const Name& tag, size_t limit) {
  auto [base, ext] = SplitExtension(name);
  // With name "REPORT.TXT", tag "_1" and limit 8: 6+2+4 > 8, ext keeps ".TXT" (4 ≤ 8/2), base
  // becomes "RE" (8-4-2), giving "RE_1.TXT".
  if (base.size() + tag.size() + ext.size() <= limit) return base + tag + ext;
  ext = ext.substr(0, std::min(ext.size(), limit / 2));
  base = base.substr(0, std::min(base.size(), limit - ext.size() - tag.size()));
  return base + tag + ext;
}

template <class Name>
std::vector<Name> Settle(const std::vector<NameRequest<Name>>& requests, size_t limit, char tagMark) {
  std::map<Name, size_t> uses;
  // All natural names are counted first, so every entry of a shared name gets a tag and none keeps
  // the plain name.
  for (const auto& request : requests) ++uses[request.natural];
  // A name within the limit that no other entry shares is kept as it is;
  // no counter name may take it.
  std::set<Name> taken;
  for (const auto& request : requests)
    if (request.natural.size() <= limit && uses[request.natural] == 1) taken.insert(request.natural);
  std::vector<Name> names;
  names.reserve(requests.size());
  for (const auto& request : requests) {
    if (request.natural.size() <= limit && uses[request.natural] == 1) {
      names.push_back(request.natural);
      continue;
    }
    Name name;
    // Counters run from 1 until FitName gives an unused name; with limit 8, two "PHOTOGRAPH.JPG"
    // entries become "PH_1.JPG" and "PH_2.JPG".
    for (unsigned counter = 1; name.empty() || taken.count(name); ++counter)
      name = FitName(request.natural, Widen<Name>(tagMark + std::to_string(counter)), limit);
    taken.insert(name);
    names.push_back(std::move(name));
  }
  return names;
}

template <class Name>
int ComparePadded(const Name& a, const Name& b) {
  size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // A shorter name is compared as if padded with spaces, so "AB" and "AB " compare equal here.
    unsigned ca = i < a.size() ? static_cast<unsigned>(a[i]) & 0xFFFF : 0x20;
    unsigned cb = i < b.size() ? static_cast<unsigned>(b[i]) & 0xFFFF : 0x20;
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

template <class Name>
bool Less(const Name& a, bool aIsDirectory, const Name& b, bool bIsDirectory) {
  auto pa = aIsDirectory ? std::pair<Name, Name>{a, Name()} : SplitExtension(a);
  auto pb = bIsDirectory ? std::pair<Name, Name>{b, Name()} : SplitExtension(b);
  if (int c = ComparePadded(pa.first, pb.first)) return c < 0;
  if (int c = ComparePadded(pa.second, pb.second)) return c < 0;
  return a < b;  // names equal under padding (trailing blanks) stay in a fixed order
}

}  // namespace

std::string IsoName(std::string_view hostName, bool isDirectory) {
  std::string name = ToDCharacters(hostName);
  if (isDirectory) return name;
  // After ToDCharacters every '.' is '_', so the last '_' becomes the dot: "notes.tar.gz" gives
  // "NOTES_TAR.GZ"; with none past position 0 a dot is appended.
  size_t separator = name.find_last_of('_');
  if (separator != std::string::npos && separator >= 1)
    name[separator] = '.';
  else
    name += '.';
  return name;
}

std::u16string Utf8ToUcs2(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    // Sequence length from the lead byte; continuation bytes and bytes F8 to FF give 0, which
    // marks the sequence invalid.
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    bool valid = length != 0 && i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Overlong forms, surrogates and values above 0x10FFFF are refused. An invalid sequence yields
    // one '_' and skips a single byte, so the next byte is tried as a lead.
    valid = valid && code >= kSmallest[length] && !(code >= 0xD800 && code <= 0xDFFF) && code <= 0x10FFFF;
    if (!valid) {
      out += u'_';
      ++i;
      continue;
    }
    // Code points beyond 0xFFFF do not fit UCS-2 and become a single '_'.
    out += code > 0xFFFF ? u'_' : static_cast<char16_t>(code);
    i += length;
  }
  return out;
}

std::u16string JolietName(std::string_view hostName) {
  std::u16string name = Utf8ToUcs2(hostName);
  std::replace_if(name.begin(), name.end(), IsJolietForbidden, u'_');
  return name;
}

std::string IsoVolumeIdentifier(std::string_view volumeName) {
  // Cutting bytes before mapping gives the same length as cutting after, since ToDCharacters emits
  // one character per byte.
  return ToDCharacters(volumeName.substr(0, kMaxIsoVolumeIdentifier));
}

std::u16string JolietVolumeIdentifier(std::string_view volumeName) {
  // Cut after decoding, so the limit counts UCS-2 characters rather than bytes.
  std::u16string name = Utf8ToUcs2(volumeName);
  return name.substr(0, kMaxJolietVolumeIdentifier);
}

std::vector<std::string> SettleFolderNames(const std::vector<NameRequest<std::string>>& requests, size_t limit) {
  // ISO folder names are tagged with '_', Joliet ones with '~'.
  return Settle(requests, limit, '_');
}

std::vector<std::u16string> SettleFolderNames(const std::vector<NameRequest<std::u16string>>& requests, size_t limit) {
  return Settle(requests, limit, '~');
}

bool IdentifierLess(const std::string& a, bool aIsDirectory, const std::string& b, bool bIsDirectory) {
  return Less(a, aIsDirectory, b, bIsDirectory);
}

bool IdentifierLess(const std::u16string& a, bool aIsDirectory, const std::u16string& b, bool bIsDirectory) {
  return Less(a, aIsDirectory, b, bIsDirectory);
}

}  // namespace trevik::iso
