/*
 * Host-side helpers for image tests. They create sparse images sized in 512-byte sectors and copy
 * a sector range into its own file while keeping holes. They run fsck.fat, sfdisk and mdir,
 * capturing merged output and the exit code. fsck.fat reports are judged by what remains after
 * accepted lines, and sfdisk JSON is read with regular expressions.
 */
#include "tests/fat_format/image_tools.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstdio>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace trevik::test {

void CreateSparseImage(const std::string& path, uint64_t sectors) {
  // O_TRUNC drops old content and ftruncate then sets the length without writing, so the file
  // reads as zeros.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(sectors * 512)) != 0)
    throw std::runtime_error("cannot create " + path);
  ::close(fd);
}

void ExportSectors(const std::string& image, uint64_t lba, uint64_t sectors,
                   const std::string& out) {
  CreateSparseImage(out, sectors);
  int in = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
  int dst = ::open(out.c_str(), O_WRONLY | O_CLOEXEC);
  const off_t begin = static_cast<off_t>(lba * 512), end = begin + static_cast<off_t>(sectors * 512);
  std::vector<char> buffer(1 << 20);
  // Walks the source's data extents with SEEK_DATA and SEEK_HOLE, so holes are never read and stay
  // holes in the sparse output; bytes land at their offset less begin.
  for (off_t at = begin; at < end;) {
    off_t data = ::lseek(in, at, SEEK_DATA);
    // No data remains, or the next extent starts past the range.
    if (data < 0 || data >= end) break;
    off_t hole = std::min(::lseek(in, data, SEEK_HOLE), end);
    for (off_t p = data; p < hole;) {
      size_t n = static_cast<size_t>(std::min<off_t>(hole - p, static_cast<off_t>(buffer.size())));
      ssize_t got = ::pread(in, buffer.data(), n, p);
      if (got <= 0) break;
      if (::pwrite(dst, buffer.data(), static_cast<size_t>(got), p - begin) != got)
        throw std::runtime_error("cannot write " + out);
      p += got;
    }
    at = hole;
  }
  ::close(in);
  ::close(dst);
}

ToolRun RunTool(const std::string& command) {
  ToolRun run;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> chunk;
  size_t n;
  while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) run.output.append(chunk.data(), n);
  int status = ::pclose(pipe);
  // A tool ended by a signal reports -1.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

namespace {

// fsck.fat's report of one volume less what is accepted: empty when nothing
// else is left.
std::string UnacceptedReport(int exitCode, const std::string& output) {
  // Exit 1 counts as clean only if nothing is left once the accepted lines are removed; any
  // leftover returns the whole report.
  if (exitCode == 0) return {};
  if (exitCode != 1) return output;
  // What remains once the banner, the summary and the accepted FSInfo report are taken out.
  static const std::regex kAccepted(
      "fsck\\.fat [^\n]*\n"
      "|Leaving filesystem unchanged\\.\n"
      // FAT32 FSInfo holds "free count unknown" (0xFFFFFFFF), as the format leaves it.
      "|Free cluster summary uninitialized \\(should be \\d+\\)\n"
      "|[^\n]*: \\d+ files, \\d+/\\d+ clusters\n"
      "|\n");
  std::string rest = std::regex_replace(output, kAccepted, "");
  return rest.empty() ? std::string() : output;
}

}  // namespace

std::string FsckProblems(const std::string& volume) {
  ToolRun run = RunTool("fsck.fat -n '" + volume + "'");
  return UnacceptedReport(run.exitCode, run.output);
}

std::vector<std::string> FsckProblemsOfEach(const std::vector<std::string>& volumes) {
  // One shell for the whole batch; each report ends with a line naming its exit code.
  static const std::string kEnd = "--- fsck.fat exit ";
  std::string script;
  // Echoing each exit status after a marker lets one shell's output be split per volume and the
  // codes read back.
  for (const std::string& v : volumes) script += "fsck.fat -n '" + v + "' 2>&1; echo '" + kEnd + "'$?; ";
  const ToolRun run = RunTool(script.empty() ? "true" : script);
  std::vector<std::string> problems;
  size_t at = 0;
  while (problems.size() < volumes.size()) {
    const size_t end = run.output.find(kEnd, at);
    if (end == std::string::npos) {
      // Once a marker is missing, this volume and every later one get this message, since at moves
      // to the end.
      problems.push_back("no report from fsck.fat: " + run.output.substr(at));
      at = run.output.size();
      continue;
    }
    const size_t line = run.output.find('\n', end);
    const int code = std::atoi(run.output.c_str() + end + kEnd.size());
    problems.push_back(UnacceptedReport(code, run.output.substr(at, end - at)));
    at = line == std::string::npos ? run.output.size() : line + 1;
  }
  return problems;
}

PartitionInfo ReadPartitionTable(const std::string& image) {
  PartitionInfo info;
  ToolRun run = RunTool("sfdisk --json '" + image + "'");
  auto field = [&](const std::string& text, const std::string& name) {
    std::smatch m;
    std::regex re("\"" + name + "\"\\s*:\\s*\"?([^,\"}\\s]*)");
    return std::regex_search(text, m, re) ? m[1].str() : std::string();
  };
  info.verified = RunTool("sfdisk --verify '" + image + "'");
  std::regex entry("\\{[^{}]*\"node\"[^{}]*\\}");
  for (auto it = std::sregex_iterator(run.output.begin(), run.output.end(), entry);
       it != std::sregex_iterator(); ++it) {
    // count tallies every entry but only the first is parsed; std::stoull throws if its start or
    // size is empty.
    if (info.count++ > 0) continue;
    const std::string text = it->str();
    info.start = std::stoull(field(text, "start"));
    info.size = std::stoull(field(text, "size"));
    info.type = field(text, "type");
    info.bootable = field(text, "bootable") == "true";
  }
  return info;
}

ToolRun ListRoot(const std::string& image, uint64_t bootLba) {
  // The @@ suffix gives mtools the volume's byte offset in the image, and :: lists that volume's
  // root.
  return RunTool("mdir -i '" + image + "@@" +
                 std::to_string(bootLba * 512) + "' ::");
}

}  // namespace trevik::test
