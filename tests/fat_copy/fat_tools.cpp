/*
 * Drives the host FAT tools through a shell and builds, reads and compares trees of host files for
 * the copier tests. Every tool call goes through RunCommand. MakeFatImage keeps a cache for the
 * whole process, keyed by layout, of the non-zero 64 KiB pieces that mkfs.fat wrote, so later
 * images of that layout are replayed without running it again. A Tree maps '/'-separated relative
 * paths to contents, with folders ending in '/'. WriteTree and ReadTree move a Tree to and from
 * disk, AsMtoolsShows rewrites expected names into what mcopy gives back, and TreeDifference
 * compares the two.
 */
#include "tests/fat_copy/fat_tools.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "diskfmt/copy/short_name.h"

namespace fs = std::filesystem;

namespace trevik::test {

int RunCommand(const std::string& command, std::string* output) {
  // The 2>&1 puts the tool's messages into the captured text, so a failing check can print them.
  std::string full = "MTOOLS_SKIP_CHECK=1 " + command + " 2>&1";
  FILE* pipe = ::popen(full.c_str(), "r");
  if (!pipe) return -1;
  std::array<char, 4096> buffer;
  std::string text;
  size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) text.append(buffer.data(), n);
  int status = ::pclose(pipe);
  if (output) *output = text;
  // A command ended by a signal gives -1, the same value as a failed popen.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {
std::string Quote(const std::string& s) { return "'" + s + "'"; }
}  // namespace

namespace {

// The non-zero 64 KiB pieces of an image, by offset.
using ImagePieces = std::vector<std::pair<uint64_t, std::string>>;

ImagePieces NonZeroPieces(const std::string& path) {
  ImagePieces pieces;
  std::ifstream in(path, std::ios::binary);
  std::string chunk(65536, '\0');
  // A short last read sets failbit, yet gcount still holds its bytes; the second test keeps that
  // tail piece.
  for (uint64_t at = 0; in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0;
       at += chunk.size()) {
    std::string piece = chunk.substr(0, static_cast<size_t>(in.gcount()));
    // All-zero pieces are dropped, so a replay is only right onto a file already filled with
    // zeros.
    if (piece.find_first_not_of('\0') != std::string::npos) pieces.emplace_back(at, piece);
  }
  return pieces;
}

}  // namespace

bool MakeFatImage(const std::string& path, uint64_t sectors, uint64_t offset, uint64_t volumeSectors,
                  const std::string& options) {
  // mkfs.fat syncs its output, which takes long; each layout is made once
  // and replayed from memory afterwards. Only the volume's serial number,
  // which is random anyway, repeats.
  static std::map<std::string, ImagePieces> made;
  const std::string key = options + "|" + std::to_string(sectors) + "|" + std::to_string(offset) + "|" +
                          std::to_string(volumeSectors);
  // Shrinking to 0 first makes every byte zero, even where an earlier image of the same size lay;
  // the replay then writes only the non-zero pieces.
  fs::resize_file(path, 0);
  fs::resize_file(path, sectors * 512);
  auto it = made.find(key);
  if (it == made.end()) {
    // mkfs.fat takes the block count in KiB.
    std::string cmd = "mkfs.fat " + options + " --offset " + std::to_string(offset) + " " + Quote(path) + " " +
                      std::to_string(volumeSectors / 2);
    std::string out;
    // A failure caches nothing, so the next call with this key runs mkfs.fat again.
    if (RunCommand(cmd, &out) != 0) return false;
    made[key] = NonZeroPieces(path);
    return true;
  }
  // Opened for input as well, so the stream does not truncate the file that was just sized.
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  for (const auto& [at, piece] : it->second) {
    f.seekp(static_cast<std::streamoff>(at));
    f.write(piece.data(), static_cast<std::streamsize>(piece.size()));
  }
  return static_cast<bool>(f);
}

bool FsckClean(const std::string& image, uint64_t offset, std::string* report) {
  std::string target = image;
  if (offset != 0) {
    // The volume is cut out with dd, with the offset counted in 512-byte sectors; fsck.fat runs on
    // that copy, which is removed afterwards.
    target = image + ".vol";
    RunCommand("dd if=" + Quote(image) + " of=" + Quote(target) + " bs=512 skip=" + std::to_string(offset) +
               " status=none");
  }
  int rc = RunCommand("fsck.fat -n -V " + Quote(target), report);
  if (offset != 0) fs::remove(target);
  return rc == 0;  // 1 when it found something to mend
}

bool CopyOut(const std::string& image, uint64_t offset, const std::string& dest) {
  // mtools takes a byte offset after @@, so sector 32 becomes @@16384.
  std::string at = offset ? "@@" + std::to_string(offset * 512) : "";
  std::string out;
  // -s copies folders recursively; '::*' is quoted so the shell hands the wildcard to mcopy.
  return RunCommand("mcopy -s -n -p -i " + Quote(image + at) + " '::*' " + Quote(dest + "/"), &out) == 0;
}

namespace {
std::string Bytes(size_t n, char seed) {
  std::string s(n, '\0');
  // The i / 251 term keeps bytes 256 apart from being equal: i * 7 repeats every 256 bytes, but
  // the quotient does not.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 7 + i / 251);
  return s;
}

}  // namespace

Tree AwkwardNameTree() {
  Tree t;
  t["readme.txt"] = "plain 8.3 in small letters";
  t["mixed/ReadMe.txt"] = "mixed case";
  t["abcdefghij.kl"] = "13 characters";
  t["abcdefghijklmnopqrstuvwxyz"] = "26 characters";
  t[std::string(251, 'n') + ".txt"] = "255 characters";
  t["caf\xC3\xA9-cr\xC3\xA8me.txt"] = "accented";
  t["\xE6\x96\x87\xE4\xBB\xB6\xE5\x90\x8D.txt"] = "CJK";
  t["\xF0\x9F\x98\x80 smile.txt"] = "emoji";
  t[".hidden"] = "leading dot";
  t["a+b"] = "plus";
  t["semi;colon name.txt"] = "semicolon and blank";
  t["archive.tar.gz"] = "two dots";
  t["UPPER.TXT"] = "plain 8.3 in capitals";
  t["empty/"] = "";
  t["zero.bin"] = "";
  // Each size sits at, or one byte either side of, 512, 2048, 4096 or 65,536.
  for (size_t size : {1, 511, 512, 513, 2047, 2048, 2049, 4095, 4096, 4097, 65535, 65536, 65537})
    t["sizes/s" + std::to_string(size) + ".bin"] = Bytes(size, static_cast<char>(size));
  std::string deep = "deep";
  // There are forty-nine levels under deep, so bottom.txt lies in the 50th folder.
  for (int i = 1; i < 50; ++i) deep += "/level" + std::to_string(i);
  t[deep + "/bottom.txt"] = "depth 50";
  // Each name of 27 or 28 characters needs three long-name entries plus the short entry: 70 × 4 ×
  // 32 = 8,960 bytes, more than a 4096-byte cluster.
  for (int i = 0; i < 70; ++i) t["many/long file name number " + std::to_string(i) + ".txt"] = std::to_string(i);
  return t;
}

uint64_t TotalBytes(const Tree& tree) {
  uint64_t total = 0;
  for (const auto& [path, contents] : tree) total += contents.size();
  return total;
}

void WriteTree(const std::string& root, const Tree& tree) {
  for (const auto& [path, contents] : tree) {
    fs::path p = fs::path(root) / path;
    // A path ending in '/' only makes its folder; its contents are ignored.
    if (!path.empty() && path.back() == '/') {
      fs::create_directories(p);
      continue;
    }
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << contents;
  }
}

Tree ReadTree(const std::string& root) {
  Tree tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    std::string rel = fs::relative(it->path(), root).string();
    // This is tested before is_directory, because is_directory follows a link to a folder.
    if (it->is_symlink()) continue;
    if (it->is_directory()) {
      // Every folder gets its own 'name/' entry, including folders that hold files, which a Tree
      // given to WriteTree need not list.
      tree[rel + "/"] = "";
    } else if (it->is_regular_file()) {
      std::ifstream in(it->path(), std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      tree[rel] = ss.str();
    }
  }
  return tree;
}

Tree AsMtoolsShows(const Tree& tree) {
  Tree out;
  for (const auto& [path, contents] : tree) {
    std::string result, part;
    std::stringstream ss(path);
    bool first = true;
    while (std::getline(ss, part, '/')) {
      // An exact 8.3 name in one case is stored without a long name, so mcopy shows it in
      // capitals: readme.txt becomes README.TXT, while ReadMe.txt keeps its case.
      auto exact = fatcopy::ExactShortNameOf(part);
      if (exact && !exact->mixedCase)
        for (auto& c : part) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      std::string shown;
      for (size_t i = 0; i < part.size(); ++i) {
        // A lead byte from 0xF0 to 0xF7 opens a four-byte UTF-8 character; it becomes "__", and i
        // += 3 together with the loop's ++i skips its other three bytes.
        if ((static_cast<unsigned char>(part[i]) & 0xF8) == 0xF0) {
          shown += "__";
          i += 3;
        } else {
          shown += part[i];
        }
      }
      result += (first ? "" : "/") + shown;
      first = false;
    }
    // getline yields no empty last part for a trailing '/', so a folder's '/' is put back here.
    if (!path.empty() && path.back() == '/') result += "/";
    out[result] = contents;
  }
  return out;
}

std::string TreeDifference(const Tree& expected, const Tree& actual) {
  std::string report;
  for (const auto& [path, contents] : expected) {
    auto it = actual.find(path);
    if (it == actual.end())
      report += "missing: " + path + "\n";
    else if (it->second != contents)
      report += "differs: " + path + "\n";
  }
  // A second pass finds paths that are in actual but missing from expected; the report follows map
  // order.
  for (const auto& [path, contents] : actual)
    if (!expected.count(path)) report += "extra: " + path + "\n";
  return report;
}

}  // namespace trevik::test
