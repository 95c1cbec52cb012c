// trevik-bench copy SRC [SIZE_MB] [16|32]: formats a disk image with the
// Format step, copies SRC into it with the CopyFiles step, and does the same
// with mkfs.fat and mcopy -s into an image the size of our volume, with our
// cluster size, reporting both times and their ratio. Images are made in a
// folder of the bench's own in $TMPDIR (or /tmp) and removed with it, unless
// TREVIK_BENCH_KEEP is set (then their paths are printed).
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_arguments.h"
#include "bench/bench_command.h"
#include "bench/scratch_folder.h"
#include "bench/tool_run.h"
#include "devlink/device_record.h"
#include "diskfmt/fat/fat_layout.h"
#include "diskfmt/format/format_plan.h"
#include "diskfmt/format/format_policy.h"
#include "diskfmt/format/format_steps.h"
#include "diskfmt/format/volume_layout.h"
#include "diskfmt/sector_device.h"
#include "diskfmt/steps/copy_files.h"
#include "params/device_param_record.h"
#include "shared/platform/input_file.h"

namespace trevik::bench {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const kUsage = "copy SRC [SIZE_MB] [16|32]  format and copy a tree, against mkfs.fat + mcopy";

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct TreeSize {
  uint64_t files = 0;
  uint64_t bytes = 0;
};

// Walks the tree and reads every file once, so both copies start with the
// same warm cache.
TreeSize WarmTree(const std::string& root) {
  TreeSize size;
  std::vector<char> buffer(1 << 20);
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.is_symlink()) continue;
    ++size.files;
    size.bytes += entry.file_size();
    InputFileStatus status;
    const int fd = OpenInputFile(AT_FDCWD, entry.path(), status);
    if (fd < 0) continue;
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    ::close(fd);
  }
  return size;
}

struct OurRun {
  double formatSeconds = 0;
  double copySeconds = 0;
  uint32_t errors = 0;
  std::string problem;  // why the image did not take a read or write
  uint8_t sectorsPerCluster = 0;
  uint32_t volumeSectors = 0;  // of the first partition
  uint32_t clusters = 0;       // of its volume, as FAT readers count them
};

// The data clusters of the volume whose boot sector this is.
uint32_t ClusterCount(const uint8_t* boot) {
  fat::CommonBpb bpb;
  std::memcpy(&bpb, boot, sizeof bpb);
  uint32_t perFat = bpb.sectorsPerFat16;
  if (!perFat) std::memcpy(&perFat, boot + offsetof(fat::Fat32BootSector, sectorsPerFat32), sizeof perFat);
  const uint64_t total = bpb.totalSectors16 ? bpb.totalSectors16 : bpb.totalSectors32;
  const uint64_t meta = bpb.reservedSectors + uint64_t{bpb.fatCount} * perFat + (bpb.rootEntries * 32u + 511) / 512;
  return bpb.sectorsPerCluster && total > meta ? static_cast<uint32_t>((total - meta) / bpb.sectorsPerCluster) : 0;
}

// A QD426 disk of 1000 blocks of `stride` sectors on one chip, its whole
// capacity one Public Area I.
OurRun RunOurs(const std::string& image, const std::string& source, uint16_t stride, uint8_t fatType,
               uint64_t bytes) {
  OurRun run;
  DeviceRecord record;
  record.chipCode = 0x81;
  record.sectorSize = 512;
  record.usableBlocksPerZone = 1000;
  record.logicalBlocksPerZone = 1000;
  record.blockStride = stride;
  record.zonesPerChip = 1;
  record.chipCount = 1;
  record.partitionBound1 = 0xFFFF;
  record.capacity = 1000u * stride;
  DeviceParamRecord params;
  std::memset(&params, 0, sizeof params);
  params.Pub1Option = '1';
  SetFieldText(params.Pub1Folder, source, ' ');
  std::memcpy(params.VolumeID, "USB DISK   ", 11);
  params.pub1Bytes = bytes;

  ImageFileSectorDevice device(image);
  FormatInputs in;
  in.fatType = fatType;
  std::memcpy(in.bootLabel, "USB DISK   ", 11);
  in.options = FormatOptionsOf(params);
  in.policy = PolicyForFormatFatVolume(record.chipCode);
  in.timeSeconds = static_cast<uint32_t>(std::time(nullptr));
  auto start = Clock::now();
  FormatDiskOn(device, record, in);
  run.formatSeconds = Since(start);
  start = Clock::now();
  RunCopyFiles(device, record, params, PlanCopyFiles(record, params, std::nullopt));
  run.copySeconds = Since(start);
  run.errors = record.Errors();
  if (device.Error()) run.problem = "a read or write of " + image + " failed: " + std::strerror(device.Error());

  uint8_t mbr[512], boot[512];
  if (device.Read(0, 1, mbr)) {
    uint32_t start32;
    std::memcpy(&start32, mbr + 454, 4);
    std::memcpy(&run.volumeSectors, mbr + 458, 4);
    if (device.Read(start32, 1, boot)) {
      run.sectorsPerCluster = boot[13];
      run.clusters = ClusterCount(boot);
    }
  }
  return run;
}

int RunCopyBench(const std::vector<std::string>& args) {
  uint64_t megabytes = 0;
  std::string wrong;
  if (args.empty() || args.size() > 3) wrong = "takes SRC and at most SIZE_MB and the FAT type";
  else if (args.size() > 1 && (!ParseWholeNumber(args[1], megabytes) || megabytes == 0 || megabytes > (1u << 25)))
    wrong = "SIZE_MB is a whole number of megabytes, not '" + args[1] + "'";
  else if (args.size() > 2 && args[2] != "16" && args[2] != "32")
    wrong = "the FAT type is 16 or 32, not '" + args[2] + "'";
  if (!wrong.empty()) {
    std::fprintf(stderr, "copy: %s\nusage: trevik-bench %s\n", wrong.c_str(), kUsage);
    return 2;
  }
  const std::string source = fs::absolute(args[0]).string();
  if (!fs::is_directory(source) || source.size() >= sizeof(DeviceParamRecord::Pub1Folder)) {
    std::fprintf(stderr, "copy: %s is no folder (or its path is too long)\n", source.c_str());
    return 2;
  }
  const uint8_t fatType = args.size() > 2 && args[2] == "16" ? 2 : 3;
  TreeSize tree = WarmTree(source);
  uint64_t sectors = megabytes ? megabytes * 2048
                               : std::max<uint64_t>(524288, (tree.bytes + tree.files * 8192) / 512 * 5 / 4);
  const uint64_t stride = (sectors + 999) / 1000;
  if (stride > 0xFFFF) {
    std::fprintf(stderr, "copy: the tree needs a disk larger than the bench can describe\n");
    return 2;
  }
  sectors = stride * 1000;

  ScratchFolder scratch(TemporaryFolder(), "trevik-bench-copy");
  if (!scratch.Ok()) {
    std::fprintf(stderr, "copy: cannot create images: %s\n", scratch.Problem().c_str());
    return 1;
  }
  const std::string ours = scratch.File("trevik.img");
  const std::string theirs = scratch.File("mtools.img");
  if (const int error = MakeSparseFile(ours, sectors * 512)) {
    std::fprintf(stderr, "copy: cannot create the image %s: %s\n", ours.c_str(), std::strerror(error));
    return 1;
  }

  OurRun run = RunOurs(ours, source, static_cast<uint16_t>(stride), fatType, tree.bytes);
  // mkfs.fat makes the type asked whatever its cluster count, and mcopy
  // refuses a volume whose count readers take for another type: on a disk
  // too small for the type there is nothing to compare.
  const FatType asked = fatType == 2 ? FatType::kFat16 : FatType::kFat32;
  if (!run.errors && run.clusters && FatTypeOfClusterCount(run.clusters) != asked) {
    std::fflush(stdout);
    std::fprintf(stderr,
                 "copy: a disk of %llu MB cannot hold FAT%s: its volume of %u sectors has %u clusters of %u sectors,"
                 " and FAT%s takes %s clusters\n",
                 static_cast<unsigned long long>(sectors / 2048), fatType == 2 ? "16" : "32", run.volumeSectors,
                 run.clusters, unsigned{run.sectorsPerCluster}, fatType == 2 ? "16" : "32",
                 fatType == 2 ? "4,085 to 65,524" : "65,525 or more");
    return 2;
  }
  // mkfs.fat gets a volume of our volume's size (the whole disk less what
  // lies before the first partition) and our cluster size, so both count
  // the same clusters; on the whole disk FAT16 with small clusters can pass
  // the 65,524 clusters FAT16 holds, and mkfs.fat refuses.
  if (const int error = MakeSparseFile(theirs, uint64_t{run.volumeSectors ? run.volumeSectors : sectors} * 512)) {
    std::fprintf(stderr, "copy: cannot create the image %s: %s\n", theirs.c_str(), std::strerror(error));
    return 1;
  }
  const std::string spc = std::to_string(run.sectorsPerCluster ? run.sectorsPerCluster : 8);
  // mcopy gives its image's name to a shell when the name holds `$` or
  // backquotes; it is named from inside the scratch folder, as
  // "mtools.img" alone.
  auto start = Clock::now();
  const ToolOutcome mkfs = RunTool({"mkfs.fat", "-F", fatType == 2 ? "16" : "32", "-s", spc, theirs});
  const double mkfsSeconds = Since(start);
  start = Clock::now();
  const ToolOutcome mcopy =
      mkfs.Ok() ? RunTool({"mcopy", "-s", "-i", "mtools.img", source, "::/"}, {"MTOOLS_SKIP_CHECK=1"}, scratch.Path())
                : ToolOutcome{};
  const double mcopySeconds = mkfs.Ok() ? Since(start) : 0;
  if (std::getenv("TREVIK_BENCH_KEEP")) {
    scratch.Keep();
    std::printf("kept: %s (volume at sector 32 or 63), %s\n", scratch.File("trevik.img").c_str(),
                scratch.File("mtools.img").c_str());
  }

  constexpr double kMiB = 1024.0 * 1024.0;
  std::printf("copy: %llu files, %.1f MiB, disk %.1f MiB, FAT%s, %s sectors per cluster\n",
              static_cast<unsigned long long>(tree.files), tree.bytes / kMiB, sectors * 512 / kMiB,
              fatType == 2 ? "16" : "32", spc.c_str());
  std::printf("ours:   format %.3f s, copy %.3f s, total %.3f s, %.1f MiB/s\n", run.formatSeconds,
              run.copySeconds, run.formatSeconds + run.copySeconds, tree.bytes / kMiB / run.copySeconds);
  std::fflush(stdout);
  if (run.errors)
    std::fprintf(stderr, "copy: our format and copy failed (errors 0x%x)%s\n", run.errors,
                 run.problem.empty() ? "" : (": " + run.problem).c_str());
  if (!mkfs.Ok() || !mcopy.Ok()) {
    // Without the peer's volume there is nothing to compare.
    std::printf("mtools: %s failed, no comparison: %s\n", mkfs.Ok() ? "mcopy -s" : "mkfs.fat",
                (mkfs.Ok() ? mcopy : mkfs).Problem().c_str());
    return 1;
  }
  std::printf("mtools: mkfs.fat %.3f s, mcopy -s %.3f s, total %.3f s\n", mkfsSeconds, mcopySeconds,
              mkfsSeconds + mcopySeconds);
  std::printf("ratio (mtools / ours): copy %.2f, total %.2f\n", mcopySeconds / run.copySeconds,
              (mkfsSeconds + mcopySeconds) / (run.formatSeconds + run.copySeconds));
  return run.errors ? 1 : 0;
}

const BenchRegistration kCopyBench({"copy", kUsage, RunCopyBench});

}  // namespace

}  // namespace trevik::bench
