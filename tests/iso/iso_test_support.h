#pragma once
// Test helpers: source trees from tables, shell commands, and a small reader
// of the images the builder writes.
#include <cstdint>
#include <string>
#include <vector>

namespace trevik::iso::test {

// Makes the folders leading to `path` and a file of `size` bytes with a
// pattern that differs between files.
void MakeFile(const std::string& path, uint64_t size);
void MakeFolder(const std::string& path);
std::vector<uint8_t> ReadWholeFile(const std::string& path);

struct ShellResult {
  int status = -1;
  std::string output;  // stdout and stderr together
};
ShellResult RunShell(const std::string& command);
std::string Quote(const std::string& text);

// One record of a directory as found in the image.
struct FoundRecord {
  std::vector<uint8_t> identifier;
  uint32_t extent = 0;
  uint32_t dataLength = 0;
  uint8_t flags = 0;
  uint32_t offset = 0;  // in the directory's extent
  uint8_t length = 0;
  int8_t zone = 0;
  bool joliet = false;
  bool IsDirectory() const { return flags & 2; }
  std::string Name() const;  // ISO bytes as they are, Joliet UCS-2 narrowed to UTF-8
};

class ImageReader {
 public:
  explicit ImageReader(const std::string& path) : bytes_(ReadWholeFile(path)) {}
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  const uint8_t* Sector(uint32_t n) const { return bytes_.data() + size_t{n} * 2048; }
  uint32_t SectorCount() const { return static_cast<uint32_t>(bytes_.size() / 2048); }
  uint32_t Le32(size_t offset) const;
  uint32_t Be32(size_t offset) const;
  uint16_t Le16(size_t offset) const;
  uint16_t Be16(size_t offset) const;
  // The descriptor sector of the ISO (16) or Joliet (17) tree.
  size_t Descriptor(bool joliet) const { return size_t{joliet ? 17u : 16u} * 2048; }
  FoundRecord RootOf(bool joliet) const;
  // Records of a directory, "." and ".." included; a record that crosses a
  // sector or overruns the extent fails the current test.
  std::vector<FoundRecord> Directory(const FoundRecord& directory, bool joliet) const;

 private:
  FoundRecord RecordAt(size_t offset, bool joliet) const;
  std::vector<uint8_t> bytes_;
};

}  // namespace trevik::iso::test
