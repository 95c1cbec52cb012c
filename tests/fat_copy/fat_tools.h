#pragma once
// Helpers of the copier tests: volumes made by mkfs.fat, the independent
// checks fsck.fat and mtools, and trees of host files.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace trevik::test {

// Runs a shell command; its exit code, with stdout and stderr in `output`.
int RunCommand(const std::string& command, std::string* output = nullptr);

// Creates an image of `sectors` 512-byte sectors and formats a volume of
// `volumeSectors` at sector `offset` with mkfs.fat and `options`
// (e.g. "-F 32 -s 1"). False when mkfs.fat fails.
bool MakeFatImage(const std::string& path, uint64_t sectors, uint64_t offset, uint64_t volumeSectors,
                  const std::string& options);

// fsck.fat -n on the volume at `offset` (copied out when offset is not 0);
// true when it reports nothing to mend. Its report is put in `report`.
bool FsckClean(const std::string& image, uint64_t offset, std::string* report);

// mcopy -s of the whole volume at `offset` into the empty folder `dest`.
bool CopyOut(const std::string& image, uint64_t offset, const std::string& dest);

// A tree of files: relative path (with '/') to contents; folders end in '/'.
using Tree = std::map<std::string, std::string>;
void WriteTree(const std::string& root, const Tree& tree);
// Names of 13, 26 and 255 characters, accented, CJK and emoji names, names
// that are no 8.3 names, sizes around 512, 2048, 4096 and 65,536 bytes, an
// empty folder, a folder 50 deep and one of more than a cluster.
Tree AwkwardNameTree();
uint64_t TotalBytes(const Tree& tree);
// Reads a host tree back (symbolic links and special files are left out).
Tree ReadTree(const std::string& root);
// `tree` as mtools shows it after a copy: names stored as bare 8.3 names
// (no long name, so no case) in capitals, and each character beyond
// U+FFFF, which mtools cannot convert, as two '_' (one per UTF-16 unit).
Tree AsMtoolsShows(const Tree& tree);
// What differs between two trees, one line per path; empty when equal.
std::string TreeDifference(const Tree& expected, const Tree& actual);

}  // namespace trevik::test
