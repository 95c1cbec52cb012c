/*
 * Shared helpers for the ISO tests: they build source trees of patterned files, read a file into
 * bytes, quote and run shell commands with their combined output, and walk a built image.
 * ImageReader keeps the whole image in memory. RootOf reads the root record held inside the volume
 * descriptor of sector 16 or 17, and Directory walks a directory's extent record by record through
 * RecordAt. The checks use non-fatal gtest expectations, so a bad record is reported while the
 * test goes on. FoundRecord::Name turns Joliet identifiers into UTF-8.
 */
#include "tests/iso/iso_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace trevik::iso::test {

void MakeFolder(const std::string& path) { std::filesystem::create_directories(path); }

// The 64 KiB block is seeded from a hash of the path and written over and over. A size of 9 MiB +
// 1 gives 144 whole blocks and then 1 byte. A size of 0 leaves an empty, truncated file.
void MakeFile(const std::string& path, uint64_t size) {
  // The parent folders are made first so that a nested path such as "a/b/c.txt" can be opened.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string block(size_t{65536}, '\0');
  unsigned seed = static_cast<unsigned>(std::hash<std::string>{}(path));
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131 + seed) >> 3);
  for (uint64_t left = size; left > 0;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
    out.write(block.data(), static_cast<std::streamsize>(n));
    left -= n;
  }
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // istreambuf_iterator copies raw bytes, whitespace included. A file that cannot be opened yields
  // an empty vector.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Wraps the text in POSIX single quotes and turns each embedded quote into '\'' (close, escaped
// quote, reopen), so it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

ShellResult RunShell(const std::string& command) {
  ShellResult result;
  // " 2>&1" merges stderr into the captured output, so tool complaints show up in assertion
  // messages.
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  // If popen fails, status stays -1 and output stays empty.
  if (!pipe) return result;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) result.output.append(chunk, n);
  int status = ::pclose(pipe);
  // A command ended by a signal has no exit code and reports -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string FoundRecord::Name() const {
  std::string name;
  // Joliet identifiers are big-endian UCS-2 pairs, and each unit becomes 1 to 3 UTF-8 bytes:
  // 0x00E9 gives 0xC3 0xA9. A one-byte identifier, as in the "." and ".." records, takes the raw
  // copy below.
  if (joliet && identifier.size() > 1) {
    for (size_t i = 0; i + 1 < identifier.size(); i += 2) {
      unsigned c = unsigned{identifier[i]} << 8 | identifier[i + 1];
      if (c < 0x80) {
        name += static_cast<char>(c);
      } else if (c < 0x800) {
        name += static_cast<char>(0xC0 | c >> 6);
        name += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        name += static_cast<char>(0xE0 | c >> 12);
        name += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        name += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return name;
  }
  return std::string(identifier.begin(), identifier.end());
}

uint32_t ImageReader::Le32(size_t o) const {
  // The top byte is widened to uint32_t before the shift by 24, so a byte of 0x80 or more does not
  // shift into an int's sign bit.
  return bytes_[o] | bytes_[o + 1] << 8 | bytes_[o + 2] << 16 | uint32_t{bytes_[o + 3]} << 24;
}
uint32_t ImageReader::Be32(size_t o) const {
  return uint32_t{bytes_[o]} << 24 | bytes_[o + 1] << 16 | bytes_[o + 2] << 8 | bytes_[o + 3];
}
uint16_t ImageReader::Le16(size_t o) const { return static_cast<uint16_t>(bytes_[o] | bytes_[o + 1] << 8); }
uint16_t ImageReader::Be16(size_t o) const { return static_cast<uint16_t>(bytes_[o] << 8 | bytes_[o + 1]); }

// Reads an ECMA-119 directory record. Length is at byte 0, both-endian extent at 2/6, both-endian
// data length at 10/14, the time-zone byte of the recording date at 24, flags at 25, identifier
// length at 32 and the identifier from 33.
FoundRecord ImageReader::RecordAt(size_t o, bool joliet) const {
  FoundRecord r;
  r.joliet = joliet;
  r.length = bytes_[o];
  r.extent = Le32(o + 2);
  EXPECT_EQ(Be32(o + 6), r.extent) << "both-endian extent at " << o;
  r.dataLength = Le32(o + 10);
  EXPECT_EQ(Be32(o + 14), r.dataLength) << "both-endian length at " << o;
  r.zone = static_cast<int8_t>(bytes_[o + 24]);
  r.flags = bytes_[o + 25];
  uint8_t idLength = bytes_[o + 32];
  // The record length must be 33 plus the identifier plus a pad byte when the identifier length is
  // even: 1 gives 34, and 10 gives 44.
  EXPECT_EQ(r.length, 33 + idLength + (idLength % 2 == 0 ? 1 : 0)) << "record length at " << o;
  r.identifier.assign(bytes_.begin() + static_cast<long>(o) + 33, bytes_.begin() + static_cast<long>(o) + 33 + idLength);
  return r;
}

FoundRecord ImageReader::RootOf(bool joliet) const { return RecordAt(Descriptor(joliet) + 156, joliet); }

std::vector<FoundRecord> ImageReader::Directory(const FoundRecord& directory, bool joliet) const {
  std::vector<FoundRecord> records;
  // Extents count 2048-byte logical blocks.
  size_t start = size_t{directory.extent} * 2048;
  EXPECT_EQ(directory.dataLength % 2048, 0u);
  // Checked before any byte is read, so a bad extent fails the test instead of indexing past the
  // image.
  if (start + directory.dataLength > bytes_.size()) {
    ADD_FAILURE() << "directory extent beyond the image";
    return records;
  }
  for (uint32_t offset = 0; offset < directory.dataLength;) {
    uint8_t length = bytes_[start + offset];
    if (length == 0) {
      // A zero length byte marks padding to the end of the sector, so the walk jumps to the next
      // sector: offset 2000 becomes 2048.
      offset = (offset / 2048 + 1) * 2048;
      continue;
    }
    EXPECT_LE(offset % 2048 + length, 2048u) << "record crosses a sector";
    FoundRecord r = RecordAt(start + offset, joliet);
    // Kept relative to the extent's start, not to the image.
    r.offset = offset;
    records.push_back(r);
    offset += length;
  }
  return records;
}

}  // namespace trevik::iso::test
