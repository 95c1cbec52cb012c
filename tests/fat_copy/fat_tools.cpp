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
  std::string full = "MTOOLS_SKIP_CHECK=1 " + command + " 2>&1";
  FILE* pipe = ::popen(full.c_str(), "r");
  if (!pipe) return -1;
  std::array<char, 4096> buffer;
  std::string text;
  size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) text.append(buffer.data(), n);
  int status = ::pclose(pipe);
  if (output) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {
std::string Quote(const std::string& s) { return "'" + s + "'"; }
}  // namespace

bool MakeFatImage(const std::string& path, uint64_t sectors, uint64_t offset, uint64_t volumeSectors,
                  const std::string& options) {
  fs::resize_file(path, 0);
  fs::resize_file(path, sectors * 512);
  // mkfs.fat takes the block count in KiB.
  std::string cmd = "mkfs.fat " + options + " --offset " + std::to_string(offset) + " " + Quote(path) + " " +
                    std::to_string(volumeSectors / 2);
  std::string out;
  return RunCommand(cmd, &out) == 0;
}

bool FsckClean(const std::string& image, uint64_t offset, std::string* report) {
  std::string target = image;
  if (offset != 0) {
    target = image + ".vol";
    RunCommand("dd if=" + Quote(image) + " of=" + Quote(target) + " bs=512 skip=" + std::to_string(offset) +
               " status=none");
  }
  int rc = RunCommand("fsck.fat -n -V " + Quote(target), report);
  if (offset != 0) fs::remove(target);
  return rc == 0;  // 1 when it found something to mend
}

bool CopyOut(const std::string& image, uint64_t offset, const std::string& dest) {
  std::string at = offset ? "@@" + std::to_string(offset * 512) : "";
  std::string out;
  return RunCommand("mcopy -s -n -p -i " + Quote(image + at) + " '::*' " + Quote(dest + "/"), &out) == 0;
}

void WriteTree(const std::string& root, const Tree& tree) {
  for (const auto& [path, contents] : tree) {
    fs::path p = fs::path(root) / path;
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
    if (it->is_symlink()) continue;
    if (it->is_directory()) {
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
      auto exact = fatcopy::ExactShortNameOf(part);
      if (exact && !exact->mixedCase)
        for (auto& c : part) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      std::string shown;
      for (size_t i = 0; i < part.size(); ++i) {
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
  for (const auto& [path, contents] : actual)
    if (!expected.count(path)) report += "extra: " + path + "\n";
  return report;
}

}  // namespace trevik::test
