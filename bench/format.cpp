// trevik-bench format [SIZE_GB] [16|32]: plans and writes the Format step's
// metadata onto a sparse disk image of SIZE_GB (default 16) gigabytes, and
// runs mkfs.fat with the same FAT type and cluster size on a sparse file of
// the same size, reporting the CPU and wall time of both. Images are made in
// a folder of the bench's own in $TMPDIR (or /tmp) and removed with it.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "bench/bench_arguments.h"
#include "bench/bench_command.h"
#include "bench/scratch_folder.h"
#include "bench/tool_run.h"
#include "devlink/device_record.h"
#include "diskfmt/format/format_steps.h"
#include "diskfmt/sector_device.h"

namespace trevik::bench {
namespace {

// Seconds spent by one timed step, as CPU time and as elapsed wall time.
struct Times {
  double cpu = 0;   // seconds of CPU (user + system)
  double wall = 0;
};

// CPU seconds used so far by this process, every thread included; the difference of two readings
// times the planner and the writer, which run in-process.
double ProcessCpu() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// User plus system CPU seconds of this process's children that have ended and been waited for,
// which is how the mkfs.fat run is timed.
double ChildrenCpu() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  auto seconds = [](const timeval& v) { return double(v.tv_sec) + double(v.tv_usec) / 1e6; };
  return seconds(u.ru_utime) + seconds(u.ru_stime);
}

// Seconds on the steady clock from its own epoch: only the difference of two readings means
// anything, and it does not jump when the system clock is set.
double Wall() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

const char* const kUsage = "format [SIZE_GB] [16|32]  Format step vs mkfs.fat on a sparse image";

// Why the Format step did not format the image at `path`.
std::string FormatFailure(WriteOutcome outcome, int imageError, const std::string& path, bool noVolume) {
  // The errno text is appended only when the image device recorded an error; 0 leaves the suffix
  // empty.
  const std::string why = imageError ? std::string(": ") + std::strerror(imageError) : "";
  // An empty plan is named first, whatever the outcome, since there is then no volume to compare.
  if (noVolume) return "the plan holds no volume";
  switch (outcome) {
    case WriteOutcome::kCommandFailed: return "a read or write of " + path + " failed" + why;
    case WriteOutcome::kMismatch: return "what was read back from " + path + " differs from what was written";
    case WriteOutcome::kStopped: return "it was stopped";
    case WriteOutcome::kDone: break;
  }
  // Reached for kDone, which the caller passes only when the record's error bits are set or there
  // is no volume, and the latter is answered above.
  return "it set error bits" + why;
}

// A QD426 disk of 4 chips with 32 zones of 512 usable blocks; the block
// size gives the capacity, the whole of it one Public Area I.
void DescribeDisk(DeviceRecord& r, uint64_t sectors) {
  r.chipCode = 0x81;
  r.sectorSize = 512;
  r.usableBlocksPerZone = 512;
  r.chipCount = 4;
  r.zonesPerChip = 32;
  // Blocks per zone follow from the size: sectors over 512*4*32 = 65536, so 16 GB, 33,554,432
  // sectors, gives a stride of 512.
  r.blockStride = static_cast<uint16_t>(sectors / (512 * 4 * 32));
  r.partitionBound1 = 0xFFFF;
}

// Checks the arguments (exit 2), makes both sparse images, times the planner alone, then the
// format written to our image, then mkfs.fat on the other; exit 1 on any failure, 0 after the
// report.
int RunFormatBench(const std::vector<std::string>& args) {
  uint64_t gigabytes = 16;
  if (args.size() > 2)
    return WrongArguments("format", "at most SIZE_GB and the FAT type, not " + std::to_string(args.size()) + " arguments",
                          kUsage);
  if (args.size() > 0 && !ParseWholeNumber(args[0], gigabytes)) {
    std::fprintf(stderr, "format: SIZE_GB is a whole number from 1 to 2047\nusage: trevik-bench %s\n", kUsage);
    return 2;
  }
  if (args.size() > 1 && args[1] != "16" && args[1] != "32") {
    std::fprintf(stderr, "format: the FAT type is 16 or 32, not '%s'\nusage: trevik-bench %s\n", args[1].c_str(),
                 kUsage);
    return 2;
  }
  // FAT32 unless the second argument is exactly 16.
  const bool fat16 = args.size() > 1 && args[1] == "16";
  // 512-byte sectors: one gigabyte is 2^21 of them.
  const uint64_t sectors = gigabytes * 2 * 1024 * 1024;
  // At 2048 GB the stride would be 65536, past uint16_t; at 2047 GB it is 65504.
  if (gigabytes == 0 || gigabytes > 2047 || sectors / (512 * 4 * 32) > 0xFFFF) {
    std::fprintf(stderr, "format: SIZE_GB from 1 to 2047\nusage: trevik-bench %s\n", kUsage);
    return 2;
  }
  // Made before any timing; its destructor removes both images on every return below.
  ScratchFolder scratch(TemporaryFolder(), "trevik-bench-format");
  if (!scratch.Ok()) {
    std::fprintf(stderr, "format: cannot create images: %s\n", scratch.Problem().c_str());
    return 1;
  }
  const std::string ours = scratch.File("trevik.img");
  const std::string theirs = scratch.File("mkfs.img");

  DeviceRecord record;
  DescribeDisk(record, sectors);
  FormatInputs in;
  // 2 selects FAT16 in the plan's inputs and 3 FAT32.
  in.fatType = fat16 ? 2 : 3;
  BootLabelOf("USB DISK", 8, in.bootLabel);
  // The same name, BENCH, is given to mkfs.fat with -n; here it fills all eleven bytes, padded
  // with spaces.
  std::memcpy(in.options.volumeId, "BENCH      ", 11);
  in.policy = PolicyForFormatFatVolume(record.chipCode);
  in.timeSeconds = static_cast<uint32_t>(std::time(nullptr));

  // Both images exist before timing starts, so file creation is in neither tool's time.
  for (const std::string& image : {ours, theirs}) {
    if (const int error = MakeSparseFile(image, sectors * 512)) {
      std::fprintf(stderr, "format: cannot create the image %s: %s\n", image.c_str(), std::strerror(error));
      return 1;
    }
  }
  Times plan, write;
  double cpu = ProcessCpu(), wall = Wall();
  const DiskFormatPlan planned = PlanDiskFormat(record, in);
  plan = {ProcessCpu() - cpu, Wall() - wall};
  uint64_t written = 0;
  for (const SectorWrite& w : planned.writes) written += w.sectors;

  cpu = ProcessCpu(), wall = Wall();
  WriteOutcome outcome;
  int imageError = 0;
  {
    ImageFileSectorDevice device(ours);
    outcome = FormatDiskOn(device, record, in);
    imageError = device.Error();
  }
  write = {ProcessCpu() - cpu, Wall() - wall};
  // volumes[0] is read below, so an empty plan stops here too.
  if (outcome != WriteOutcome::kDone || record.Errors() != 0 || planned.volumes.empty()) {
    std::fprintf(stderr, "format: the format step failed (errors 0x%x): %s\n", record.Errors(),
                 FormatFailure(outcome, imageError, ours, planned.volumes.empty()).c_str());
    return 1;
  }

  cpu = ChildrenCpu(), wall = Wall();
  // mkfs.fat gets the planner's cluster size, so both volumes are laid out alike.
  const unsigned spc = planned.volumes[0].layout.sectorsPerCluster;
  const ToolOutcome mkfs = RunTool({"mkfs.fat", "-F", fat16 ? "16" : "32", "-s", std::to_string(spc), "-n", "BENCH", theirs});
  const Times mkfsTimes{ChildrenCpu() - cpu, Wall() - wall};
  if (!mkfs.Ok()) {
    // Without the peer's volume there is nothing to compare.
    std::fprintf(stderr, "format: mkfs.fat failed, no comparison: %s\n", mkfs.Problem().c_str());
    return 1;
  }

  const VolumeLayout& v = planned.volumes[0].layout;
  std::printf("disk: %llu GB, %llu sectors, FAT%d, %u sectors per cluster, %u sectors per FAT\n",
              static_cast<unsigned long long>(gigabytes), static_cast<unsigned long long>(sectors),
              v.type == FatType::kFat32 ? 32 : v.type == FatType::kFat16 ? 16 : 12,
              v.sectorsPerCluster, v.sectorsPerFat);
  std::printf("trevik planner: %.4f s CPU, %.4f s wall (%zu writes, %llu sectors)\n", plan.cpu,
              plan.wall, planned.writes.size(), static_cast<unsigned long long>(written));
  std::printf("trevik writer:  %.4f s CPU, %.4f s wall (every chunk read back)\n", write.cpu,
              write.wall);
  std::printf("mkfs.fat:       %.4f s CPU, %.4f s wall\n", mkfsTimes.cpu, mkfsTimes.wall);
  return 0;
}

// A static object: the command joins the registry at program start, before main runs.
BenchRegistration registration({"format", kUsage, RunFormatBench});

}  // namespace
}  // namespace trevik::bench
