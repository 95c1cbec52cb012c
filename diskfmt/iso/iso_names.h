#pragma once
// Identifiers of the two directory trees: the ISO 9660 tree (d-characters in
// capitals) and the Joliet tree (UCS-2). Names here carry no version; files
// get ";1" when their records are written.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace trevik::iso {

// Longest name, separator and extension included, version excluded.
inline constexpr size_t kMaxIsoNameLength = 31;
inline constexpr size_t kMaxJolietNameLength = 64;
inline constexpr size_t kMaxIsoVolumeIdentifier = 32;
inline constexpr size_t kMaxJolietVolumeIdentifier = 16;

// The host name in capitals, every byte but a letter or digit made '_'. A
// file's last '_' after the first character becomes the separator '.', or
// '.' is appended ("readme.txt" -> "README.TXT", "notes" -> "NOTES.").
std::string IsoName(std::string_view hostName, bool isDirectory);

// The UTF-8 host name as UCS-2; bytes that are no valid UTF-8, characters
// beyond the basic plane and the characters Joliet forbids (controls,
// * / : ; ? \) become '_'.
std::u16string JolietName(std::string_view hostName);

// UTF-8 as UCS-2, invalid bytes and characters beyond the basic plane as '_'.
std::u16string Utf8ToUcs2(std::string_view text);

std::string IsoVolumeIdentifier(std::string_view volumeName);
std::u16string JolietVolumeIdentifier(std::string_view volumeName);

// One entry of a folder before its name in a tree is settled.
template <class Name>
struct NameRequest {
  Name natural;
  bool isDirectory = false;
};

// The names of one folder's entries (given in host order), each within
// `limit` characters and unique in the folder. A name within the limit that
// no other entry of the folder shares is kept exactly. Every other name,
// longer or shared, gets a counter before its extension ("_1" in the ISO
// tree, "~1" in the Joliet tree), shortened as far as needed and never
// taking a name another entry keeps.
std::vector<std::string> SettleFolderNames(const std::vector<NameRequest<std::string>>& requests, size_t limit);
std::vector<std::u16string> SettleFolderNames(const std::vector<NameRequest<std::u16string>>& requests, size_t limit);

// ECMA-119 record order: file name, then extension, each compared as if
// padded with blanks; a directory's whole identifier is its name.
bool IdentifierLess(const std::string& a, bool aIsDirectory, const std::string& b, bool bIsDirectory);
bool IdentifierLess(const std::u16string& a, bool aIsDirectory, const std::u16string& b, bool bIsDirectory);

}  // namespace trevik::iso
