// trevik-bench iso SRC OUT [VOLUME] [--rounds N] [--cold] [--alone]: builds
// the CD image of SRC at OUT and times it side by side with genisoimage -J -r
// on the same tree, round by round, and prints the best time of each. With
// --cold the tree's files are dropped from the host's cache before every
// build; --alone builds once, without warming the cache or the other tool.
// Every round builds a new image in a folder of the bench's own beside OUT
// ("OUT.bench-XXXXXX", removed at the end); the last one then takes OUT's
// place as the builder puts an image in place: only a regular file (or
// nothing) at OUT is ever replaced, anything else is named and left.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "bench/bench_arguments.h"
#include "bench/bench_command.h"
#include "bench/scratch_folder.h"
#include "bench/tool_run.h"
#include "diskfmt/iso/iso_image_builder.h"
#include "shared/platform/input_file.h"
#include "shared/platform/write_target.h"

namespace trevik::bench {

namespace {

namespace fs = std::filesystem;
constexpr double kMiB = 1024.0 * 1024.0;

// Bytes this process has read and written through system calls so far.
struct IoCounters {
  double read = 0;
  double written = 0;
};

IoCounters ReadIoCounters() {
  IoCounters counters;
  std::ifstream io("/proc/self/io");
  std::string key;
  double value;
  while (io >> key >> value) {
    if (key == "rchar:") counters.read = value;
    if (key == "wchar:") counters.written = value;
  }
  return counters;
}

struct IsoBenchArgs {
  std::string source, image, volume;
  int rounds = 3;
  bool cold = false;
  bool alone = false;
};

constexpr const char* kUsage =
    "iso SRC OUT [VOLUME] [--rounds N] [--cold] [--alone]  build a CD image, timed side by side with genisoimage -J -r";

std::optional<IsoBenchArgs> ParseArgs(const std::vector<std::string>& args) {
  const auto refuse = [](const std::string& reason) -> std::optional<IsoBenchArgs> {
    WrongArguments("iso", reason, kUsage);
    return std::nullopt;
  };
  IsoBenchArgs parsed;
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--cold") {
      parsed.cold = true;
    } else if (args[i] == "--alone") {
      parsed.alone = true;
    } else if (args[i] == "--rounds") {
      uint64_t rounds = 0;
      if (i + 1 >= args.size()) return refuse("--rounds needs a value");
      if (!ParseWholeNumber(args[++i], rounds) || rounds < 1 || rounds > 1000)
        return refuse("--rounds needs a count from 1 to 1000, not '" + args[i] + "'");
      parsed.rounds = static_cast<int>(rounds);
    } else if (args[i].rfind("--", 0) == 0) {
      return refuse("unknown option " + args[i]);
    } else {
      positional.push_back(args[i]);
    }
  }
  if (positional.size() < 2)
    return refuse("SRC and OUT are both needed, " + std::to_string(positional.size()) + " given");
  if (positional.size() > 3) return refuse("at most SRC, OUT and VOLUME, not " + std::to_string(positional.size()));
  if (parsed.alone) parsed.rounds = 1;
  parsed.source = positional[0];
  parsed.image = positional[1];
  parsed.volume = positional.size() > 2 ? positional[2] : "";
  return parsed;
}

// Drops the tree's files from the host's cache, written back first.
void DropFromCache(const std::string& root) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, fs::directory_options::follow_directory_symlink, ec), end;
       !ec && it != end; it.increment(ec)) {
    InputFileStatus status;
    const int fd = OpenInputFile(AT_FDCWD, it->path(), status);
    if (fd < 0) continue;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string Fixed(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

// Runs genisoimage -J -r on the tree into `out`; its wall time, or nothing
// when it cannot be run or fails.
std::optional<double> TimeGenisoimage(const std::string& source, const std::string& out) {
  auto start = std::chrono::steady_clock::now();
  // The tree by its absolute path: a name with a leading dash is no option.
  const std::string tree = fs::absolute(source).string();
  if (!RunTool({"genisoimage", "-quiet", "-J", "-r", "-o", out, tree}).Ok()) return std::nullopt;
  return Seconds(start);
}

// Moves the image built at `built` into the place of `target`, a regular
// file or none; false with errno set when something else stands there now.
bool PutImageInPlace(const std::string& built, const WriteTarget& target) {
  struct stat st {};
  if (::lstat(target.file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    errno = EEXIST;
    return false;
  }
  return ::rename(built.c_str(), target.file.c_str()) == 0;
}

int RunIsoBench(const std::vector<std::string>& args) {
  std::optional<IsoBenchArgs> a = ParseArgs(args);
  if (!a) return 2;
  const WriteTarget target = ResolveWriteTarget(a->image);
  if (const std::string refusal = WholeFileRefusal(target); !refusal.empty()) {
    std::fprintf(stderr, "iso: %s: %s\n", a->image.c_str(), refusal.c_str());
    return 1;
  }
  // Beside the file OUT leads to, so that the image moves there by a rename.
  const fs::path file(target.file);
  ScratchFolder scratch(file.has_parent_path() ? file.parent_path().string() : ".", file.filename().string() + ".bench");
  if (!scratch.Ok()) {
    std::fprintf(stderr, "iso: %s: %s\n", a->image.c_str(), scratch.Problem().c_str());
    return 1;
  }
  const std::string image = scratch.File("image.iso");
  const std::string otherImage = scratch.File("genisoimage.iso");
  // An untimed build first, so that warm rounds start from a warm cache.
  if (!a->cold && !a->alone) BuildIsoImageFile(a->source, image, a->volume);
  IsoBuildResult result;
  IoCounters before, after;
  double best = 0;
  std::optional<double> bestOther;
  bool otherRan = !a->alone;
  std::string times, otherTimes;  // every round's, in order
  for (int round = 0; round < a->rounds; ++round) {
    // Both tools write a new file: the file system's cost of replacing an
    // older one is no part of either build.
    fs::remove(image);
    if (a->cold) DropFromCache(a->source);
    before = ReadIoCounters();
    auto start = std::chrono::steady_clock::now();
    result = BuildIsoImageFile(a->source, image, a->volume);
    double seconds = Seconds(start);
    after = ReadIoCounters();
    if (!result.ok) {
      std::fprintf(stderr, "iso: build failed: %s\n", result.error.c_str());
      return 1;
    }
    if (round == 0 || seconds < best) best = seconds;
    times += " " + Fixed(seconds);
    if (!otherRan) continue;
    if (a->cold) DropFromCache(a->source);
    std::optional<double> other = TimeGenisoimage(a->source, otherImage);
    fs::remove(otherImage);
    otherRan = other.has_value();
    if (other && (!bestOther || *other < *bestOther)) bestOther = other;
    if (other) otherTimes += " " + Fixed(*other);
  }
  if (!PutImageInPlace(image, target)) {
    std::fprintf(stderr, "iso: %s: the image cannot take its place: %s\n", a->image.c_str(), std::strerror(errno));
    return 1;
  }
  std::printf("iso: %u files in %u folders, %.1f MiB of data, image %.1f MiB; %s cache, best of %d\n",
              result.fileCount, result.folderCount, result.fileBytes / kMiB, result.imageBytes / kMiB,
              a->cold ? "cold" : "warm", a->rounds);
  std::printf("iso: trevik           %.3f s, %.1f MiB/s of data, %.0f files/s\n", best,
              result.fileBytes / kMiB / best, result.fileCount / best);
  if (bestOther && otherRan)
    std::printf("iso: genisoimage -J -r %.3f s; trevik takes %.2f x its time\n", *bestOther, best / *bestOther);
  else if (!a->alone)
    std::printf("iso: genisoimage -J -r could not be run\n");
  if (a->rounds > 1) std::printf("iso: rounds: trevik%s; genisoimage%s\n", times.c_str(), otherTimes.c_str());
  // Data the kernel copies from file to file pass through no read or write.
  std::printf("iso: by read and write: %.1f MiB read (%.3f x the data), %.1f MiB written (%.3f x the image)\n",
              (after.read - before.read) / kMiB,
              (after.read - before.read) / double(result.fileBytes ? result.fileBytes : 1),
              (after.written - before.written) / kMiB, (after.written - before.written) / double(result.imageBytes));
  return 0;
}

const BenchRegistration kIsoBench({"iso", kUsage, RunIsoBench});

}  // namespace

}  // namespace trevik::bench
