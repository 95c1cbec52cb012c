#include "tests/production/plan_cross_product.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "devlink/device_record.h"
#include "params/file/param_path.h"
#include "tests/fat_copy/fat_tools.h"

namespace trevik::test {

const FamilyDisk kFamilies[5] = {{"QD426", "Vtq2", &g_param426, false},
                                 {"QD421", "QD06", &g_param421, true},
                                 {"QD427", "QD21", &g_param427, true},
                                 {"JQM-UFD", "QD71", &g_paramJQMUFD, false},
                                 {"QD421 without a hidden area", "QD02", &g_param421, false}};

namespace {

bool Is421(Family f) { return f == k421 || f == k421Plain; }

const char* ImageName(Image image) {
  switch (image) {
    case Image::kNone: return "none";
    case Image::kPresent: return "present";
    case Image::kMissing: return "missing";
    case Image::kTooLarge: return "too large";
    case Image::kNearRoom: return "near its room";
  }
  return "";
}

// The refusals a flow step makes because of the plan, by their error bit:
// none of them may end a disk whose plan the pre-check passed.
struct StepRefusal {
  const char* step;
  uint32_t bit;
};
constexpr StepRefusal kPlanRefusals[] = {
    {"the info-block step", DEVERR_INFO_WRITE},
    {"the info-block check", DEVERR_INFO_CHECK},
    {"the ClearBlk step", DEVERR_CLEAR_BLK},
    {"the Format step", DEVERR_FORMAT_WRITE},
    {"the copy step (no FAT volume where the plan puts one)", DEVERR_DISK_FORMAT},
    {"the copy step (a source larger than its volume)", DEVERR_COPY_SIZE},
    {"the copy step or the image writer", DEVERR_COPY_FAILED},
};

std::string TokenOf(uint32_t bit) {
  unsigned index = 0;
  while ((1u << index) != bit) ++index;
  return ErrorBitToken(index);
}

uint32_t Le16(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) { return Le16(b, at) | Le16(b, at + 2) << 16; }

// The contents of the root-directory file `name` (8.3, 11 bytes) of the FAT
// volume at `base` (behind its master boot record when it has one), read
// from the emulated sectors; "(none)" when the volume does not hold it.
std::string RootFile(const EmulatorFixture& emu, int port, uint64_t base, const char* name) {
  std::vector<uint8_t> s = emu.ReadSectors(port, static_cast<uint32_t>(base), 1);
  if (s.size() < 512) return "(unreadable)";
  uint32_t boot = static_cast<uint32_t>(base);
  const uint8_t type = s[450];
  const uint32_t start = Le32(s, 454);
  const bool mbr = (type == 0x01 || type == 0x04 || type == 0x06 || type == 0x0B || type == 0x0C || type == 0x0E) &&
                   (start == 32 || start == 63);
  if (mbr) boot += start, s = emu.ReadSectors(port, boot, 1);
  if (s.size() < 512 || s[510] != 0x55 || s[511] != 0xAA || Le16(s, 11) != 512) return "(no volume)";
  const uint32_t spc = s[13], reserved = Le16(s, 14), fats = s[16], rootEntries = Le16(s, 17);
  const uint32_t fatSectors = Le16(s, 22) ? Le16(s, 22) : Le32(s, 36);
  const uint32_t rootSectors = rootEntries * 32 / 512;
  const uint32_t data = boot + reserved + fats * fatSectors + rootSectors;
  const uint32_t rootLba = rootEntries ? boot + reserved + fats * fatSectors : data + (Le32(s, 44) - 2) * spc;
  const std::vector<uint8_t> root = emu.ReadSectors(port, rootLba, rootEntries ? rootSectors : spc);
  for (size_t at = 0; at + 32 <= root.size() && root[at] != 0; at += 32) {
    if (std::memcmp(&root[at], name, 11) != 0) continue;
    const uint32_t cluster = Le16(root, at + 26) | Le16(root, at + 20) << 16;
    const std::vector<uint8_t> file = emu.ReadSectors(port, data + (cluster - 2) * spc, 1);
    return std::string(file.begin(), file.begin() + std::min<size_t>(Le32(root, at + 28), file.size()));
  }
  return "(none)";
}

// The image's sectors at the Autorun Area's first sector, padded with zeros
// to whole sectors, as the image writer leaves them.
void ExpectImageAt(const EmulatorFixture& emu, int port, uint64_t firstSector) {
  std::vector<uint8_t> expected(CrossSources::PresentImage().begin(), CrossSources::PresentImage().end());
  expected.resize((expected.size() + 511) / 512 * 512, 0);
  const std::vector<uint8_t> got =
      emu.ReadSectors(port, static_cast<uint32_t>(firstSector), static_cast<uint32_t>(expected.size() / 512));
  EXPECT_TRUE(got == expected) << "the CD image at sector " << firstSector;
}

}  // namespace

std::string Describe(const Rows& r) {
  std::string text = "Pub1Option " + std::to_string(r.pub1) + " Pub1Blk " + std::to_string(r.pub1Mb) + " SecOption " +
                     std::to_string(r.sec) + " SecBlk " + std::to_string(r.secMb) + " Pub2Option " +
                     std::to_string(r.pub2) + " HiddenBlk " + std::to_string(r.hiddenMb) + " LUN0Autorun " +
                     std::to_string(r.monovol) + " DiskType " + std::to_string(r.fixed) + " password " +
                     std::to_string(r.password);
  if (r.autorun)
    text += " AutorunOption 1 CDFSOnly " + std::to_string(r.cdfsOnly) + " image " + ImageName(r.image);
  return text;
}

int ForEachAreaRows(uint16_t pub1Mb, bool crossPairsWithSecurity, const std::function<bool(const Rows&)>& each) {
  int combinations = 0, turn = 0;
  for (int pub1 = 0; pub1 < 2; ++pub1)
    for (uint16_t secMb : {uint16_t{0}, uint16_t{1}, uint16_t{10}, kRest})
      for (int sec = 0; sec < 2; ++sec)
        for (int pub2 = 0; pub2 < 2; ++pub2)
          for (uint16_t hiddenMb : {uint16_t{0}, uint16_t{4}})
            for (int monovol = 0; monovol < 2; ++monovol) {
              const bool cross = crossPairsWithSecurity && sec == 1;
              for (int pair = 0; pair < (cross ? 4 : 1); ++pair) {
                const int pairs = cross ? pair : turn++ % 4;
                Rows r;
                r.pub1 = pub1 == 1, r.pub1Mb = pub1Mb, r.sec = sec == 1, r.secMb = secMb, r.pub2 = pub2 == 1;
                r.hiddenMb = hiddenMb, r.monovol = monovol == 1;
                r.fixed = (pairs & 1) != 0, r.password = (pairs & 2) != 0;
                ++combinations;
                if (!each(r)) return combinations;
              }
            }
  return combinations;
}

Expected Expect(const Rows& r, Family f) {
  Expected e;
  const uint64_t hidden = kFamilies[f].hidden ? r.hiddenMb : 0;
  // QD426 has no Autorun Area; on the others it takes the place of Public
  // Area II, and a disk never has both. Only an image needs the area: QD427
  // and JQM-UFD without one write none (QD421 refuses to go without).
  const bool autorun = r.autorun && f != k426;
  const bool autorunArea = autorun && (Is421(f) || r.image != Image::kNone);
  const bool behind = r.pub2 || autorunArea;  // an area follows Public Area I or the Security Area
  e.refused = true;
  if (f == k427 && r.monovol) {
    // Hidden block, then the Security Area; no Public Area I.
    if (r.secMb == 0 || r.secMb == kRest || r.hiddenMb == 0 || !r.sec) return e;
    e.secStartMb = hidden;
    e.pub2StartMb = hidden + r.secMb;
  } else {
    const bool alone = !r.sec && !behind;
    // Public Area I with no size in front of another area: nothing bounds it.
    const bool pub1Sized = r.pub1Mb != 0 || (f == k427 && hidden != 0);
    if (!r.pub1 || r.pub1Mb == kRest || !pub1Sized) {
      // Without an image the Autorun switch still asks its room of the
      // pre-check: none behind Public Area I to the rest of the disk. A QD427
      // Public Area I of no size then leaves the disk no volume.
      const bool noRoom = autorun && (r.pub1Mb == kRest || (f == k427 && r.pub1 && r.pub1Mb == 0 && hidden == 0));
      e.refused = !alone || noRoom;
      e.pub1Files = r.pub1 && r.pub1Mb != 0;
      return e;
    }
    e.pub1Files = r.pub1Mb != 0;
    // A Security Area of no size, or one to the rest of the disk in front of
    // another area.
    if (r.sec && (r.secMb == 0 || (r.secMb == kRest && behind))) return e;
    e.secStartMb = r.pub1Mb + hidden;
    e.pub2StartMb = e.secStartMb + (r.sec ? r.secMb : 0);
  }
  if (autorun) {
    if (r.pub2) return e;
    // A QD427 disk of a hidden block and the Autorun Area alone has no FAT volume.
    if (f == k427 && !r.monovol && r.pub1Mb == 0 && !r.sec) return e;
    // QD421 needs its image; an image the disk cannot read or hold is refused.
    if (r.image == Image::kMissing || r.image == Image::kTooLarge || (Is421(f) && r.image == Image::kNone)) return e;
    e.image = r.image == Image::kPresent || r.image == Image::kNearRoom;
    e.autorunHalf = Is421(f) && !r.cdfsOnly;
  }
  e.refused = false;
  return e;
}

uint64_t AutorunSectors(uint64_t startMb, bool half, uint64_t* halfBase) {
  const uint64_t first = startMb * kSectorsPerMb;
  const uint64_t sectors = first < kDiskSectors ? kDiskSectors - first : 0;
  if (halfBase) *halfBase = first + sectors / 2;
  return half ? sectors / 2 : sectors;
}

CrossSources::CrossSources() {
  WriteTree(path(), {{"pub1/PUB1.TXT", "public area one"},
                     {"sec/SEC.TXT", "security area"},
                     {"pub2/PUB2.TXT", "public area two"},
                     {"iso/AUTORUN.INF", "autorun folder"},
                     {"image.iso", PresentImage()}});
}

const std::string& CrossSources::PresentImage() {
  // Not a whole number of sectors, so the writer's zero padding shows.
  static const std::string image = [] {
    std::string bytes(3 * 2048 + 100, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 1);
    return bytes;
  }();
  return image;
}

std::string CrossSources::ImagePath(const Rows& rows, const DeviceParamRecord* record,
                                    const std::vector<Family>& families) {
  switch (rows.image) {
    case Image::kNone: return "";
    case Image::kPresent: return path() + "/image.iso";
    case Image::kMissing: return path() + "/missing.iso";
    case Image::kTooLarge:
    case Image::kNearRoom: break;
  }
  // One byte more than the largest area the families of the record would
  // give the image, or one less than the smallest (the whole disk when none
  // would give one).
  const bool larger = rows.image == Image::kTooLarge;
  uint64_t room = kDiskSectors * 512;
  bool any = false;
  for (Family f : families) {
    if (kFamilies[f].record != record) continue;
    Rows present = rows;
    present.image = Image::kPresent;
    const Expected e = Expect(present, f);
    if (!e.image) continue;
    const uint64_t bytes = AutorunSectors(e.pub2StartMb, e.autorunHalf) * 512;
    room = !any ? bytes : larger ? std::max(room, bytes) : std::min(room, bytes);
    any = true;
  }
  const uint64_t size = larger ? room + 1 : room - 1;
  const std::string name = std::string(larger ? "large-" : "near-") + std::to_string(size) + ".iso";
  const std::string file = path() + "/" + name;
  if (!std::filesystem::exists(file)) {
    WriteTree(path(), {{name, "x"}});
    std::filesystem::resize_file(file, size);  // sparse: only the first byte is written
  }
  return file;
}

void SetRows(DeviceParamRecord& p, const Rows& r, const Expected& e, CrossSources& sources,
             const std::vector<Family>& families) {
  p.Pub1Option = r.pub1 ? '1' : '0';
  p.Pub1Blk = r.pub1Mb;
  p.SecOption = r.sec ? '1' : '0';
  p.SecBlk = r.secMb;
  p.Pub2Option = r.pub2 ? '1' : '0';
  p.HiddenBlk = r.hiddenMb;
  p.LUN0Autorun = r.monovol ? '1' : '0';
  p.AutorunOption = r.autorun ? '1' : '0';
  p.CDFSOnly = r.cdfsOnly ? '1' : '0';
  p.DiskType = r.fixed ? '1' : '0';
  std::memset(p.Password, 0, sizeof p.Password);
  std::memset(p.Hint, 0, sizeof p.Hint);
  if (r.password) {
    SetFieldText(p.Password, "k3Y9", '\0');
    SetFieldText(p.Hint, "the hint of the Security Area", '\0');
  }
  const std::string& folders = sources.path();
  SetFieldText(p.Pub1Folder, e.pub1Files ? folders + "/pub1" : "", '\0');
  SetFieldText(p.SecFolder, r.sec ? folders + "/sec" : "", '\0');
  SetFieldText(p.Pub2Folder, r.pub2 ? folders + "/pub2" : "", '\0');
  SetFieldText(p.ISOFolder, r.autorun ? folders + "/iso" : "", '\0');
  SetFieldText(p.ISOFile, r.autorun ? sources.ImagePath(r, &p, families) : "", '\0');
}

void CrossShard::Run(const Rows& r, const std::vector<Family>& families) {
  for (bool refusing : {false, true}) {
    std::vector<size_t> ran;  // indexes into `families`, which are also the ports
    std::vector<RigPort> ports;
    for (size_t i = 0; i < families.size(); ++i) {
      const Family f = families[i];
      const Expected e = Expect(r, f);
      SetRows(*kFamilies[f].record, r, e, sources, families);
      if (!volumeId.empty()) SetFieldText(kFamilies[f].record->VolumeID, volumeId, ' ');
      // Each family keeps its port and so its backed disk.
      const bool runs = (e.refused || !volumeId.empty()) == refusing;
      if (runs) ran.push_back(i);
      ports.push_back({kFamilies[f].controller, "large64", runs ? diskLine : "plugged = 0"});
    }
    if (ran.empty()) continue;
    SCOPED_TRACE(Describe(r) + (refusing ? ", refused" : ", produced"));
    const std::string rig = diskLine.empty() ? "[rig]\nbacking = " + backing.path() + "\n" : "";
    const std::vector<std::string> results = run.Start(emu, rig + RigText(ports));
    for (const size_t i : ran) {
      const Family f = families[i];
      const int port = static_cast<int>(i);
      SCOPED_TRACE(kFamilies[f].name);
      if (refusing) {
        ++refused;
        ASSERT_GT(results.size(), i + 1);
        ASSERT_EQ(results[0], "(not started)");
        for (const DevLnkEmuTraceEntry& entry : emu.Trace(port)) {
          ASSERT_FALSE(ProductionRun::ChangesDisk(entry)) << ProductionRun::Describe(entry);
        }
        ASSERT_FALSE(run.messages.empty());
        // The general line, then what is at fault.
        EXPECT_NE(run.messages.back().find("!!!\n"), std::string::npos) << run.messages.back();
        if (!volumeId.empty())
          EXPECT_NE(run.messages.back().find("\nVolumeID = \""), std::string::npos) << run.messages.back();
        continue;
      }
      ++produced;
      ASSERT_GT(results.size(), i);
      ASSERT_NE(results[0], "(not started)") << (run.messages.empty() ? "" : run.messages.back());
      const Expected e = Expect(r, f);
      if (r.image == Image::kNearRoom && e.image && !diskLine.empty()) {
        // The scans left the Autorun Area less than the pre-check counted.
        EXPECT_NE(results[i].find(TokenOf(DEVERR_COPY_FAILED)), std::string::npos) << results[i];
        char portText[16];
        std::snprintf(portText, sizeof portText, "[ Port%3d ]", port + 1);
        const std::string head = std::string(portText) + " " + results[i] + ": " +
                                 SourcePath(kFamilies[f].record->ISOFile) + " (ISOFile): ";
        const std::string message = run.messages.empty() ? "" : run.messages.back();
        const size_t at = message.find("\n" + head);
        ASSERT_NE(at, std::string::npos) << "no message names the refusal: " << message;
        const std::string line = message.substr(at + 1, message.find('\n', at + 1) - at - 1);
        EXPECT_NE(line.find(" bytes the Autorun Area holds (Pub1Option = "), std::string::npos) << line;
        afterErase.push_back(std::string(kFamilies[f].name) + ", " + Describe(r) + ": " + line);
        continue;
      }
      for (const StepRefusal& s : kPlanRefusals)
        EXPECT_EQ(results[i].find(TokenOf(s.bit)), std::string::npos)
            << s.step << " refused a plan the pre-check passed: " << results[i];
      // More bad blocks than the reserve shows its non-fatal code.
      const bool reserveShown = !diskLine.empty() && results[i] == "Code:" + TokenOf(DEVERR_RESERVE_EXCEEDED);
      ASSERT_TRUE(results[i] == "OK" || reserveShown)
          << results[i] << ProductionRun::FailedCommands(emu, port)
          << (run.messages.empty() ? "" : "\n" + run.messages.back());
      const uint32_t stride = emu.Info(port).blockStride;
      const std::vector<uint8_t> info = emu.ReadPageData(port, 0);
      ASSERT_GE(info.size(), 268u);
      if (r.sec) {
        EXPECT_EQ(Le16(info, 40), e.secStartMb * kSectorsPerMb / stride) << "Security Area bound";
        const DeviceParamRecord& p = *kFamilies[f].record;
        EXPECT_EQ(std::memcmp(&info[42], p.Password, 4), 0) << "password";
        EXPECT_EQ(std::memcmp(&info[130], p.Hint, 32), 0) << "hint";
        EXPECT_EQ(RootFile(emu, port, e.secStartMb * kSectorsPerMb, "SEC     TXT"), "security area");
        EXPECT_NE(RootFile(emu, port, 0, "SEC     TXT"), "security area") << "at sector 0";
      }
      if (e.pub1Files) {
        EXPECT_EQ(RootFile(emu, port, 0, "PUB1    TXT"), "public area one");
      }
      if (r.pub2) {
        EXPECT_EQ(RootFile(emu, port, e.pub2StartMb * kSectorsPerMb, "PUB2    TXT"), "public area two");
      }
      if (e.image) ExpectImageAt(emu, port, e.pub2StartMb * kSectorsPerMb);
      // Where the QD421 FAT half lies follows the count the scans left, which
      // the disks without bad blocks pin.
      if (e.autorunHalf && diskLine.empty()) {
        uint64_t halfBase = 0;
        AutorunSectors(e.pub2StartMb, true, &halfBase);
        EXPECT_EQ(RootFile(emu, port, halfBase, "AUTORUN INF"), "autorun folder");
      }
    }
  }
}

}  // namespace trevik::test
