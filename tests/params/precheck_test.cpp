/*
 * Tests the device pre-check: partition plans per chip family, usable-block counts from geometry
 * and zone tables, and the checks on source folders and images made before a disk is touched. Each
 * case builds a fresh DeviceRecord with Disk and a zeroed DeviceParamRecord with Params. It then
 * calls PreCheckDevice and compares the 1 or 0 result, the disk's Errors(), and either the three
 * partition bounds or the byte counts written back into the record. GetFolderSize is also tested
 * on its own, for totals, followed links, and how each entry that cannot be copied is named in the
 * problem text.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "params/precheck/folder_size.h"
#include "params/precheck/partition_plan.h"
#include "params/precheck/start_precheck.h"
#include "params/precheck/usable_blocks.h"
#include "tests/params/param_test_files.h"
#include "tests/support/test_support.h"

namespace trevik {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

// The bound that passing cases expect where no split is made at that place, such as a lone public
// area or a security area running to the end.
constexpr uint16_t kNone = 0xFFFF;

// A disk of 8000 usable blocks of 32 sectors (1 MB = 64 blocks).
std::unique_ptr<DeviceRecord> Disk(uint8_t chipCode) {
  auto d = std::make_unique<DeviceRecord>();
  d->chipCode = chipCode;
  d->blockStride = 32;
  d->chipCount = 1;
  d->zonesPerChip = 8;
  d->logicalBlocksPerZone = 1000;
  // Keeping usableBlocksPerZone at 1000 makes UsableBlocks count from the geometry; above 1000 it
  // sums the zone table instead.
  d->usableBlocksPerZone = 1000;
  return d;
}

DeviceParamRecord Params(std::function<void(DeviceParamRecord&)> set) {
  DeviceParamRecord c;
  // Zeroes every field, sizes and texts included, so cases differ only in what their setter
  // changes; the option fields hold the characters '0' and '1', not numbers.
  std::memset(&c, 0, sizeof c);
  c.Pub1Option = '1';
  c.SecOption = '0';
  c.Pub2Option = '0';
  c.AutorunOption = '0';
  c.LUN0Autorun = '0';
  c.CDFSOnly = '0';
  if (set) set(c);
  return c;
}

// One partition-plan case: chipCode picks the family, params edits the parameter record, and disk,
// when set, edits the geometry before the check.
struct PlanCase {
  const char* name;
  uint8_t chipCode;
  std::function<void(DeviceParamRecord&)> params;
  uint32_t error;  // 0: passes with the bounds below
  uint16_t p = 0, q = 0, r = 0;
  std::function<void(DeviceRecord&)> disk = nullptr;
};

TEST(PreCheckDevice, PartitionPlans) {
  // Sizes are in MB of 64 blocks. In the second case Pub1Blk 100 ends at 6400 and SecBlk 20 adds
  // 1280, giving bounds 7680 and 6400. A HiddenBlk of 10 puts 640 blocks first, so the 421 and 427
  // bounds start from 640. For example, 427 with Pub1Blk 50 gives 640+3200 = 3840, and adding 1280
  // gives 5120. A SecBlk of 115 is 7360 blocks, which with the hidden 640 reaches all 8000 blocks
  // and is refused.
  const PlanCase cases[] = {
      {"426 public area only", 0x81, [](auto& c) { c.Pub1Blk = 100; }, 0, kNone, 0, 0},
      {"426 public, security and public II", 0x81,
       [](auto& c) { c.Pub1Blk = 100; c.SecBlk = 20; c.SecOption = '1'; c.Pub2Option = '1'; }, 0, 7680, 6400, 0},
      {"426 security to the end", 0x81,
       [](auto& c) { c.Pub1Blk = 100; c.SecBlk = 0xFFFF; c.SecOption = '1'; }, 0, kNone, 6400, 0},
      {"426 public II behind public I", 0x81, [](auto& c) { c.Pub1Blk = 100; c.Pub2Option = '1'; }, 0, 6400, 0, 0},
      {"426 autorun does not split", 0x81, [](auto& c) { c.Pub1Blk = 100; c.AutorunOption = '1'; }, 0, kNone, 0, 0},
      {"426 Pub1Blk 0", 0x81, [](auto& c) { c.Pub1Blk = 0; c.Pub2Option = '1'; }, 0, kNone, 0, 0},
      {"426 public I larger than the disk", 0x81, [](auto& c) { c.Pub1Blk = 200; }, DEVERR_PLAN_TOO_LARGE},
      {"426 security beyond 16 bits", 0x81,
       [](auto& c) { c.Pub1Blk = 100; c.SecBlk = 0xFFFF; c.SecOption = '1'; c.Pub2Option = '1'; },
       DEVERR_PLAN_TOO_LARGE},
      {"421 hidden code adds the hidden area", 0x16,
       [](auto& c) { c.Pub1Blk = 100; c.HiddenBlk = 10; c.Pub2Option = '1'; }, 0, 7040, 0, 640},
      {"421 hidden code 0x1F", 0x1F, [](auto& c) { c.Pub1Blk = 0; c.HiddenBlk = 10; }, 0, kNone, 0, 640},
      {"421 code 0x1A has no hidden area", 0x1A,
       [](auto& c) { c.Pub1Blk = 100; c.HiddenBlk = 10; c.Pub2Option = '1'; }, 0, 6400, 0, 0},
      {"421 hidden area larger than the disk", 0x17, [](auto& c) { c.Pub1Blk = 0; c.HiddenBlk = 200; },
       DEVERR_PLAN_TOO_LARGE},
      {"421 autorun splits", 0x12,
       [](auto& c) { c.Pub1Blk = 100; c.AutorunOption = '1'; c.CDFSOnly = '1'; }, DEVERR_SOURCE_UNREADABLE},
      {"421 autorun image from a folder needs ISOFolder", 0x12,
       [](auto& c) { c.Pub1Blk = 100; c.AutorunOption = '1'; SetFieldText(c.ISOFile, "x.iso", '\0'); },
       DEVERR_SOURCE_UNREADABLE},
      {"JQM-UFD autorun without image passes", 0x71,
       [](auto& c) { c.Pub1Blk = 100; c.AutorunOption = '1'; }, 0, 6400, 0, 0},
      {"427 LUN0Autorun", 0x21, [](auto& c) { c.LUN0Autorun = '1'; c.HiddenBlk = 10; c.SecBlk = 20; }, 0,
       1920, 640, 640},
      {"427 LUN0Autorun security to the end", 0x21,
       [](auto& c) { c.LUN0Autorun = '1'; c.HiddenBlk = 10; c.SecBlk = 115; }, DEVERR_PLAN_TOO_LARGE},
      {"427 LUN0Autorun without a hidden block", 0x21,
       [](auto& c) { c.LUN0Autorun = '1'; c.SecOption = '1'; c.HiddenBlk = 0; c.SecBlk = 20; }, DEVERR_PLAN_TOO_LARGE},
      {"427 LUN0Autorun without a security area", 0x21,
       [](auto& c) { c.LUN0Autorun = '1'; c.SecOption = '1'; c.HiddenBlk = 10; c.SecBlk = 0; }, DEVERR_PLAN_TOO_LARGE},
      {"427 no public area, no hidden", 0x21, [](auto& c) { c.Pub1Option = '0'; }, 0, kNone, kNone, 0},
      {"427 no public area, hidden", 0x21, [](auto& c) { c.Pub1Option = '0'; c.HiddenBlk = 10; }, 0, kNone, 0,
       640},
      {"427 public II behind hidden and public I", 0x21,
       [](auto& c) { c.Pub1Blk = 100; c.HiddenBlk = 10; c.Pub2Option = '1'; }, 0, 7040, 7040, 640},
      {"427 public I of 0 ends at the hidden area", 0x21,
       [](auto& c) { c.Pub1Blk = 0; c.HiddenBlk = 10; c.AutorunOption = '1'; }, 0, 640, 0, 640},
      {"427 security area", 0x21,
       [](auto& c) { c.Pub1Blk = 50; c.HiddenBlk = 10; c.SecBlk = 20; c.SecOption = '1'; c.Pub2Option = '1'; }, 0,
       5120, 3840, 640},
      {"427 whole disk", 0x21, [](auto& c) { c.Pub1Blk = 0xFFFF; }, 0, kNone, 0, 0},
      {"no block stride", 0x81, [](auto& c) { c.Pub1Blk = 100; }, DEVERR_PLAN_TOO_LARGE, 0, 0, 0,
       [](DeviceRecord& d) { d.blockStride = 0; }},
      {"a bound beyond 16 bits on a large disk", 0x71, [](auto& c) { c.Pub1Blk = 1500; c.Pub2Option = '1'; },
       DEVERR_PLAN_TOO_LARGE, 0, 0, 0,
       [](DeviceRecord& d) {
         // Makes the disk large enough that 1500 MB, 96000 blocks, is refused for exceeding 16
         // bits rather than for exceeding the disk.
         d.usableBlocksPerZone = 4000;
         d.chipCount = 4;
         for (auto& row : d.zoneTable)
           for (auto& entry : row) entry = 4000;
       }},
      {"zone tables indexed beyond their chips", 0x71, [](auto& c) { c.Pub1Blk = 10; }, DEVERR_PLAN_TOO_LARGE, 0,
       0, 0, [](DeviceRecord& d) { d.usableBlocksPerZone = 1001; d.chipCount = 5; }},
      {"another family passes untouched", 0x35, [](auto& c) { c.Pub1Blk = 60000; }, 0, 0, 0, 0},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto disk = Disk(c.chipCode);
    if (c.disk) c.disk(*disk);
    DeviceParamRecord params = Params(c.params);
    // The result is 1 on a pass and 0 on a refusal, and Errors() must hold exactly the expected
    // code, which is 0 on a pass.
    EXPECT_EQ(PreCheckDevice(*disk, params), c.error == 0 ? 1 : 0);
    EXPECT_EQ(disk->Errors(), c.error);
    if (c.error == 0) {
      EXPECT_EQ(disk->partitionBound1, c.p);
      EXPECT_EQ(disk->partitionBound2, c.q);
      EXPECT_EQ(disk->partitionBound3, c.r);
    }
  }
}

TEST(UsableBlocks, FromGeometryAndZoneTables) {
  auto d = Disk(0x81);
  // This is 8 zones × 1 chip × 1000 blocks per zone; with 900 per zone the same geometry gives
  // 7200.
  EXPECT_EQ(UsableBlocks(*d, FAMILY_426), 8000u);
  d->usableBlocksPerZone = 900;
  EXPECT_EQ(UsableBlocks(*d, FAMILY_421), 7200u);

  // Above 1000: the sum of the table over chips and zones.
  d->usableBlocksPerZone = 1001;
  // Only chips 0–1 and zones 0–1 are summed, 1+2+3+4 = 10, so the 100 in row 2 is left out.
  d->chipCount = 2;
  d->zonesPerChip = 2;
  d->zoneTable[0][0] = 1;
  d->zoneTable[0][1] = 2;
  d->zoneTable[1][0] = 3;
  d->zoneTable[1][1] = 4;
  d->zoneTable[2][0] = 100;
  EXPECT_EQ(UsableBlocks(*d, FAMILY_427), 10u);

  // Per-zone entries with bit 4: a chip's zones in every second row.
  d->usableBlocksPerZone = 500;
  // With bit 4 set, chip n's zones sit in row 2n, so two chips read rows 0 and 2 (1+2 and 100+0),
  // and row 1 is skipped.
  d->flashFlags = 0x10;
  EXPECT_EQ(UsableBlocks(*d, FAMILY_JQMUFD), 1u + 2u + 100u + 0u);
  // Chips 2 and 3 continue in zoneTable2 at rows 0 and 2, adding 1000+2000 and 30000+0.
  d->chipCount = 4;
  d->zoneTable2[0][0] = 1000;
  d->zoneTable2[0][1] = 2000;
  d->zoneTable2[2][0] = 30000;
  EXPECT_EQ(UsableBlocks(*d, FAMILY_JQMUFD), 1u + 2u + 100u + 0u + 1000u + 2000u + 30000u + 0u);

  // More than 8 zones (bit 6): rows of half the zones, one after another.
  auto big = Disk(0x71);
  big->usableBlocksPerZone = 500;
  // With bit 6 set, a chip's 16 zones span two consecutive rows of 8 entries of 10 each, which
  // gives 160.
  big->flashFlags = 0x40;
  big->zonesPerChip = 16;
  big->chipCount = 1;
  for (unsigned col = 0; col < 8; ++col) big->zoneTable[0][col] = big->zoneTable[1][col] = 10;
  EXPECT_EQ(UsableBlocks(*big, FAMILY_JQMUFD), 160u);
  big->zonesPerChip = 32;  // columns beyond the table
  // A zone count the table cannot hold gives no count at all rather than a partial sum.
  EXPECT_EQ(UsableBlocks(*big, FAMILY_JQMUFD), std::nullopt);

  // An empty table falls back to zones x chips x blocks per zone.
  auto empty = Disk(0x71);
  empty->usableBlocksPerZone = 500;
  empty->flashFlags = 0x10;
  // The fallback gives 8 zones × 1 chip × 500 = 4000.
  EXPECT_EQ(UsableBlocks(*empty, FAMILY_JQMUFD), 4000u);
}

// Creates the parent folders and an empty file, then grows it with resize_file, so large sources
// need no written data.
void MakeFile(const std::string& path, uint64_t size) {
  fs::create_directories(fs::path(path).parent_path());
  test::WriteWholeFile(path, "");
  fs::resize_file(path, size);
}

TEST(PreCheckDevice, SourceChecks) {
  TempFolder folder;
  const std::string empty = folder.File("empty");
  fs::create_directory(empty);
  // The sources are a 2 MiB folder, an image folder of 100 bytes, and images of 13 and 30 MiB; the
  // disk holds 8000 blocks × 32 sectors × 512 bytes, which is 125 MiB.
  MakeFile(folder.File("two/data.bin"), 2 * kMiB);
  MakeFile(folder.File("iso/tree/a.txt"), 100);
  MakeFile(folder.File("iso/13.iso"), 13 * kMiB);
  MakeFile(folder.File("iso/30.iso"), 30 * kMiB);
  const std::string two = folder.File("two");

  struct Case {
    const char* name;
    uint8_t chipCode;
    std::function<void(DeviceParamRecord&)> params;
    uint32_t error;
    // Inspects the byte counts that the pre-check wrote back into the parameter record.
    std::function<void(const DeviceParamRecord&)> check = nullptr;
  };
  // The results fit a 25 MiB autorun room behind Pub1Blk 100, so a 30 MiB image is too large. The
  // 421 folder case gets half of it, 12.5 MiB, so 13 MiB fails, while a CD-only image gets all 25.
  // With Pub1Blk 50 the room is 75 MiB, and half of it, 37.5 MiB, is enough.
  const Case cases[] = {
      {"an empty source folder passes", 0x81,
       [&](auto& c) { c.Pub1Blk = 100; SetFieldText(c.Pub1Folder, empty, '\0'); }, 0,
       [](const auto& c) { EXPECT_EQ(uint64_t{c.pub1Bytes}, 0u); }},
      {"a missing source folder", 0x81,
       [&](auto& c) { c.Pub1Blk = 100; SetFieldText(c.Pub1Folder, folder.File("none"), '\0'); },
       DEVERR_SOURCE_UNREADABLE},
      {"a source folder whose area is off is not looked at", 0x81,
       [&](auto& c) { c.Pub1Blk = 100; SetFieldText(c.Pub2Folder, folder.File("none"), '\0'); }, 0},
      {"public I source within its size", 0x81,
       [&](auto& c) { c.Pub1Blk = 2; SetFieldText(c.Pub1Folder, two, '\0'); }, 0,
       [](const auto& c) { EXPECT_EQ(uint64_t{c.pub1Bytes}, 2 * kMiB); }},
      {"public I source above its size", 0x81,
       [&](auto& c) { c.Pub1Blk = 1; SetFieldText(c.Pub1Folder, two, '\0'); }, DEVERR_SOURCE_TOO_LARGE},
      {"security source above its area", 0x81,
       [&](auto& c) {
         c.Pub1Blk = 100; c.SecBlk = 1; c.SecOption = '1'; c.Pub2Option = '1';
         SetFieldText(c.SecFolder, two, '\0');
       },
       DEVERR_SOURCE_TOO_LARGE},
      {"public II source fits", 0x81,
       [&](auto& c) { c.Pub1Blk = 100; c.Pub2Option = '1'; SetFieldText(c.Pub2Folder, two, '\0'); }, 0,
       [](const auto& c) { EXPECT_EQ(uint64_t{c.pub2Bytes}, 2 * kMiB); }},
      {"427 image missing", 0x21,
       [&](auto& c) { c.Pub1Blk = 100; c.AutorunOption = '1'; SetFieldText(c.ISOFile, folder.File("no.iso"), '\0'); },
       DEVERR_SOURCE_UNREADABLE},
      {"JQM-UFD image above its room", 0x71,
       [&](auto& c) { c.Pub1Blk = 100; c.AutorunOption = '1'; SetFieldText(c.ISOFile, folder.File("iso/30.iso"), '\0'); },
       DEVERR_SOURCE_TOO_LARGE},
      {"421 image from a folder: half the room", 0x12,
       [&](auto& c) {
         c.Pub1Blk = 100; c.AutorunOption = '1';
         SetFieldText(c.ISOFolder, folder.File("iso/tree"), '\0');
         SetFieldText(c.ISOFile, folder.File("iso/13.iso"), '\0');
       },
       DEVERR_SOURCE_TOO_LARGE},
      {"421 CD-only image: the whole room", 0x12,
       [&](auto& c) {
         c.Pub1Blk = 100; c.AutorunOption = '1'; c.CDFSOnly = '1';
         SetFieldText(c.ISOFile, folder.File("iso/13.iso"), '\0');
       },
       0, [](const auto& c) { EXPECT_EQ(uint64_t{c.isoFileBytes}, 13 * kMiB); }},
      {"421 image folder measured", 0x12,
       [&](auto& c) {
         c.Pub1Blk = 50; c.AutorunOption = '1';
         SetFieldText(c.ISOFolder, folder.File("iso/tree"), '\0');
         SetFieldText(c.ISOFile, folder.File("iso/13.iso"), '\0');
       },
       0, [](const auto& c) { EXPECT_EQ(uint64_t{c.isoFolderBytes}, 100u); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto disk = Disk(c.chipCode);
    DeviceParamRecord params = Params(c.params);
    EXPECT_EQ(PreCheckDevice(*disk, params), c.error == 0 ? 1 : 0);
    EXPECT_EQ(disk->Errors(), c.error);
    if (c.check) c.check(params);
  }
}

// A source that cannot be read is named, with the reason, before any disk
// is touched; so are files that are there but fail every read (a memory
// file under /proc, whoever runs the test) and an empty CD image.
TEST(PreCheckDevice, UnreadableSourceIsNamed) {
  TempFolder folder;
  MakeFile(folder.File("src/a.bin"), 10);
  // A link to a file that does not exist is the unreadable entry under src.
  fs::create_symlink(folder.File("src/gone.bin"), folder.File("src/dangling"));
  fs::create_directory(folder.File("tree"));
  MakeFile(folder.File("mem/a.bin"), 10);
  fs::create_directories(folder.File("mem/deep"));
  fs::create_symlink("/proc/self/mem", folder.File("mem/deep/memory.bin"));
  fs::create_symlink("/proc/self/mem", folder.File("memory.iso"));
  MakeFile(folder.File("empty.iso"), 0);
  // The text expected after the path of a file that opens but fails every read: the system's
  // wording for EIO.
  const std::string ioError = ": cannot be read: Input/output error";
  struct Case {
    const char* title;
    uint8_t chipCode;
    std::function<void(DeviceParamRecord&)> params;
    std::string named;
  };
  const Case cases[] = {
      {"public area I", 0x81, [&](auto& c) { SetFieldText(c.Pub1Folder, folder.File("src"), '\0'); },
       folder.File("src/dangling")},
      {"autorun folder", 0x12,
       [&](auto& c) {
         c.AutorunOption = '1';
         SetFieldText(c.ISOFolder, folder.File("src"), '\0');
         SetFieldText(c.ISOFile, folder.File("x.iso"), '\0');
       },
       folder.File("src/dangling")},
      {"autorun image", 0x21,
       [&](auto& c) {
         c.AutorunOption = '1';
         SetFieldText(c.ISOFile, folder.File("no.iso"), '\0');
       },
       folder.File("no.iso")},
      {"public area I, a file that fails every read", 0x81,
       [&](auto& c) { SetFieldText(c.Pub1Folder, folder.File("mem"), '\0'); },
       folder.File("mem/deep/memory.bin") + ioError},
      {"autorun folder, a file that fails every read", 0x12,
       [&](auto& c) {
         c.AutorunOption = '1';
         SetFieldText(c.ISOFolder, folder.File("mem"), '\0');
         SetFieldText(c.ISOFile, folder.File("empty.iso"), '\0');
       },
       folder.File("mem/deep/memory.bin") + ioError},
      {"autorun image that fails every read", 0x21,
       [&](auto& c) {
         c.AutorunOption = '1';
         SetFieldText(c.ISOFile, folder.File("memory.iso"), '\0');
       },
       folder.File("memory.iso") + ioError},
      {"an empty autorun image", 0x71,
       [&](auto& c) {
         c.AutorunOption = '1';
         SetFieldText(c.ISOFile, folder.File("empty.iso"), '\0');
       },
       folder.File("empty.iso: an empty file (0 bytes), no CD image")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    auto disk = Disk(c.chipCode);
    DeviceParamRecord params = Params([&](auto& r) { r.Pub1Blk = 100; c.params(r); });
    std::string problem;
    EXPECT_EQ(PreCheckDevice(*disk, params, &problem), 0);
    EXPECT_EQ(disk->Errors(), DEVERR_SOURCE_UNREADABLE);
    // The problem text only has to contain the named entry, so other wording around it is allowed.
    EXPECT_NE(problem.find(c.named), std::string::npos) << problem;
  }
}

// A file its owner took every permission from: the pre-check names it for
// an operator who cannot read it. Run as root, the check runs in a child
// process that has become the unprivileged user "nobody".
TEST(PreCheckDevice, AFileTheOperatorMayNotReadIsNamed) {
  TempFolder folder;
  MakeFile(folder.File("src/secret.bin"), 10);
  MakeFile(folder.File("src/open.bin"), 10);
  // Mode 0 takes every permission from secret.bin, while 0755 on the folders lets another user
  // list src and reach the file.
  ASSERT_EQ(::chmod(folder.File("src/secret.bin").c_str(), 0), 0);
  for (const std::string& f : {folder.path(), folder.File("src")}) ASSERT_EQ(::chmod(f.c_str(), 0755), 0);
  const auto check = [&] {
    auto disk = Disk(0x81);
    DeviceParamRecord params = Params([&](auto& r) {
      r.Pub1Blk = 100;
      SetFieldText(r.Pub1Folder, folder.File("src"), '\0');
    });
    std::string problem;
    const bool refused = PreCheckDevice(*disk, params, &problem) == 0;
    // Passes only on a refusal with exactly this text: the path, "cannot be opened", and the
    // system's wording for EACCES.
    return refused && problem == folder.File("src/secret.bin") + ": cannot be opened: Permission denied";
  };
  // A user who is not root is refused by the permissions directly, so the check runs in this
  // process.
  if (::geteuid() != 0) {
    EXPECT_TRUE(check());
    return;
  }
  // Root ignores file permissions, so a child process first drops to uid and gid 65534.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // setgid comes first, because once setuid gives up root the process can no longer change its
    // group.
    const bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
    ::_exit(!dropped ? 2 : check() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // Exit code 2 means the child could not drop its rights, so the test is skipped rather than
  // failed.
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot become the user nobody here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the unreadable file was not named";
}

TEST(GetFolderSize, Folders) {
  TempFolder folder;
  fs::create_directory(folder.File("empty"));
  MakeFile(folder.File("tree/a.bin"), 10);
  MakeFile(folder.File("tree/sub/b.bin"), 200);
  MakeFile(folder.File("tree/sub/deeper/c.bin"), 3000);
  // Links count as what they name, as the copier and the image builder take them.
  fs::create_symlink(folder.File("tree/sub/b.bin"), folder.File("tree/link-to-file"));
  fs::create_directory_symlink(folder.File("tree/sub"), folder.File("tree/link-to-folder"));

  // Starts at 99 so that the failing calls can show the total is left unchanged.
  uint64_t total = 99;
  EXPECT_EQ(GetFolderSize(folder.File("empty"), total), 1);
  EXPECT_EQ(total, 0u);
  EXPECT_EQ(GetFolderSize(folder.File("tree"), total), 1);
  // Links are followed: link-to-file adds b.bin's 200, and link-to-folder adds sub's 200 + 3000,
  // for 6610 in all.
  EXPECT_EQ(total, 10u + 200 + 3000 + 200 + 3200);
  fs::create_directory_symlink(folder.File("tree"), folder.File("link-to-tree"));
  // A link given as the folder itself is followed too and gives the same 6610.
  EXPECT_EQ(GetFolderSize(folder.File("link-to-tree"), total), 1);
  EXPECT_EQ(total, 6610u);

  total = 99;
  std::string problem;
  EXPECT_EQ(GetFolderSize(folder.File("missing"), total, &problem), 0);
  EXPECT_EQ(total, 99u);
  EXPECT_NE(problem.find(folder.File("missing")), std::string::npos) << problem;
  EXPECT_EQ(GetFolderSize(folder.File("tree/a.bin"), total), 0);  // a file is no folder
  EXPECT_EQ(total, 99u);
  // An empty path is refused in the same way as a folder that does not exist.
  EXPECT_EQ(GetFolderSize("", total), 0);
}

// Whatever the copy could not take makes the whole size fail, naming it.
TEST(GetFolderSize, WhatNoCopyCanTakeFailsTheSize) {
  struct Case {
    const char* title;
    std::function<void(const std::string& tree)> make;
    const char* named;   // the entry named, below the tree
    const char* reason;  // a word of the reason
  };
  const Case cases[] = {
      {"a link to nothing", [](const auto& t) { fs::create_symlink(t + "/gone.bin", t + "/sub/dangling"); },
       "/sub/dangling", "does not exist"},
      {"a link to its own folder", [](const auto& t) { fs::create_directory_symlink(".", t + "/sub/deeper/self"); },
       "/sub/deeper/self", "loop"},
      {"a link to a folder above", [](const auto& t) { fs::create_directory_symlink(t, t + "/sub/deeper/up"); },
       "/sub/deeper/up", "loop"},
      {"two links naming each other",
       [](const auto& t) {
         fs::create_symlink(t + "/sub/ping", t + "/sub/pong");
         // Two links that name each other never resolve, so following them is reported as a loop.
         fs::create_symlink(t + "/sub/pong", t + "/sub/ping");
       },
       "/sub/ping", "loop"},
      {"a pipe", [](const auto& t) { ASSERT_EQ(::mkfifo((t + "/sub/deeper/pipe").c_str(), 0600), 0); },
       "/sub/deeper/pipe", "pipe"},
      {"a link to a device", [](const auto& t) { fs::create_symlink("/dev/null", t + "/null"); }, "/null",
       "symbolic link to a device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Each case gets a fresh tree holding a.bin and sub/deeper/c.bin, so one case's link or pipe
    // cannot affect another.
    TempFolder folder;
    const std::string tree = folder.File("tree");
    MakeFile(tree + "/a.bin", 10);
    MakeFile(tree + "/sub/deeper/c.bin", 3000);
    c.make(tree);
    uint64_t total = 99;
    std::string problem;
    // Any such entry fails the whole size and leaves the total at 99, and the problem text must
    // contain both the full path and a word of the reason.
    EXPECT_EQ(GetFolderSize(tree, total, &problem), 0);
    EXPECT_EQ(total, 99u);
    EXPECT_NE(problem.find(tree + c.named), std::string::npos) << problem;
    EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
  }
}

// A FAT volume's source: every entry that a FAT volume cannot hold as it is
// is named, one line each, with whatever else no copy can take; the same
// tree measured for any use counts what it can.
TEST(GetFolderSize, AFatVolumeSourceNamesEveryEntryAVolumeCannotHold) {
  TempFolder folder;
  const std::string tree = folder.File("tree");
  MakeFile(tree + "/readme.txt", 5);
  MakeFile(tree + "/README.TXT", 6);
  MakeFile(tree + "/sub/what?.txt", 7);
  MakeFile(tree + "/sub/\xff.bin", 8);
  MakeFile(tree + "/sub/deeper/Tab.txt", 9);
  MakeFile(tree + "/sub/deeper/TAB.txt", 10);
  fs::resize_file(tree + "/sub/deeper/Tab.txt", 1ull << 32);  // sparse, 4 GiB
  uint64_t total = 99;
  // For the default use the FAT limits do not apply, so the case-only pair, the odd names and the
  // 4 GiB file are all counted.
  EXPECT_EQ(GetFolderSize(tree, total), 1);
  EXPECT_EQ(total, 5u + 6 + 7 + 8 + (1ull << 32) + 10);

  // A dangling link makes the FAT check also name an entry that no copy can take.
  fs::create_symlink(folder.File("gone"), tree + "/sub/dangling");
  total = 99;
  std::string problem;
  // With kFatVolume the call fails and leaves total at 99. The problem text holds one line per
  // entry, in exactly this order, joined by newlines with no trailing one.
  EXPECT_EQ(GetFolderSize(tree, total, &problem, FolderUse::kFatVolume), 0);
  EXPECT_EQ(total, 99u);
  EXPECT_EQ(problem,
            tree + "/readme.txt: differs from " + tree + "/README.TXT only in letter case, a FAT volume cannot hold both\n" +
                tree + "/sub/dangling: a symbolic link to " + folder.File("gone") + ", which does not exist\n" + tree +
                "/sub/what?.txt: a FAT volume cannot hold this name (more than 255 characters, a control character or "
                "one of \\ / : * ? \" < > |)\n" +
                tree + "/sub/\xff.bin: the name is not valid UTF-8, a FAT volume cannot hold it\n" + tree +
                "/sub/deeper/Tab.txt: 4 GiB or larger, more than a FAT volume holds in one file");
}

}  // namespace
}  // namespace trevik
