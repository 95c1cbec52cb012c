// trevik-bench iso SRC OUT: builds the CD image of SRC at OUT and reports
// the time and throughput.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "bench/bench_command.h"
#include "diskfmt/iso/iso_image_builder.h"

namespace trevik::bench {

namespace {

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

int RunIsoBench(const std::vector<std::string>& args) {
  if (args.size() < 2 || args.size() > 3) {
    std::fprintf(stderr, "usage: trevik-bench iso SRC OUT [VOLUME]\n");
    return 2;
  }
  IoCounters before = ReadIoCounters();
  auto start = std::chrono::steady_clock::now();
  IsoBuildResult result = BuildIsoImageFile(args[0], args[1], args.size() > 2 ? args[2] : "");
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  IoCounters after = ReadIoCounters();
  if (!result.ok) {
    std::fprintf(stderr, "iso: build failed: %s\n", result.error.c_str());
    return 1;
  }
  constexpr double kMiB = 1024.0 * 1024.0;
  std::printf("iso: %u files in %u folders, %.1f MiB of data, image %.1f MiB\n", result.fileCount,
              result.folderCount, result.fileBytes / kMiB, result.imageBytes / kMiB);
  std::printf("iso: %.3f s, %.1f MiB/s of data, %.0f files/s\n", seconds, result.fileBytes / kMiB / seconds,
              result.fileCount / seconds);
  std::printf("iso: read %.1f MiB (%.3f x the data), wrote %.1f MiB (%.3f x the image)\n",
              (after.read - before.read) / kMiB, (after.read - before.read) / double(result.fileBytes ? result.fileBytes : 1),
              (after.written - before.written) / kMiB, (after.written - before.written) / double(result.imageBytes));
  return 0;
}

const BenchRegistration kIsoBench({"iso", "iso SRC OUT [VOLUME]  build a CD image and time it", RunIsoBench});

}  // namespace

}  // namespace trevik::bench
