// An Autorun Area behind a Public Area I of 10 MB on every controller
// signature of QD421, QD427 and JQM-UFD, on every flash preset of the rig
// with 1, 2 and 4 chips, with CDFSOnly 0 and 1, through a whole Start and
// a second one on the produced disks: each disk ends "OK" with the CD image
// byte-identical at its bound, unless the refusal table of the rig names
// the refusal its geometry calls for. The pre-check's Autorun rules must
// refuse no disk its flow would produce.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "params/device_param_record.h"
#include "tests/fat_copy/fat_tools.h"
#include "tests/production/geometry_refusals.h"
#include "tests/production/production_rig.h"

namespace trevik::test {
namespace {

constexpr uint32_t kPub1Mb = 10;
constexpr size_t kPortsPerBatch = 14;

// Not a whole number of sectors, so the writer's zero padding shows.
std::string ImageBytes() {
  std::string bytes(2 * 2048 + 300, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + 5);
  return bytes;
}

void SetAutorunRows(const std::string& folder, char cdfsOnly) {
  for (DeviceParamRecord* p : {&g_param421, &g_param427, &g_paramJQMUFD}) {
    p->Pub1Option = '1', p->Pub1Blk = kPub1Mb, p->SecOption = '0', p->SecBlk = 0, p->Pub2Option = '0';
    p->HiddenBlk = 0, p->LUN0Autorun = '0', p->AutorunOption = '1', p->CDFSOnly = cdfsOnly;
    SetFieldText(p->Pub1Folder, "", '\0');
    SetFieldText(p->ISOFolder, folder + "/iso", '\0');
    SetFieldText(p->ISOFile, folder + "/image.iso", '\0');
  }
}

// The image at the Autorun Area's first sector: partitionBound1 x blockStride,
// with partitionBound1 the blocks of Public Area I.
void ExpectImageAtBound(const EmulatorFixture& emu, int port, const std::string& image) {
  const DevLnkEmuDiskInfo info = emu.Info(port);
  ASSERT_EQ(info.sectorSize, 512u);
  const uint32_t bound = kPub1Mb * 2048 / info.blockStride;
  std::vector<uint8_t> expected(image.begin(), image.end());
  expected.resize((expected.size() + 511) / 512 * 512, 0);
  const std::vector<uint8_t> got =
      emu.ReadSectors(port, bound * info.blockStride, static_cast<uint32_t>(expected.size() / 512));
  EXPECT_TRUE(got == expected) << "the CD image at sector " << bound * info.blockStride;
}

class AutorunGeometrySweep : public testing::TestWithParam<std::string> {};

TEST_P(AutorunGeometrySweep, EveryDiskEndsAsItsGeometryCallsFor) {
  const std::string& preset = GetParam();
  std::vector<std::string> controllers;
  for (const std::string& s : kSignatures)
    if (s.rfind("QD", 0) == 0) controllers.push_back(s);
  TempFolder sources, backing;
  const std::string image = ImageBytes();
  WriteTree(sources.path(), {{"iso/AUTORUN.INF", "autorun folder"}, {"image.iso", image}});
  ProductionRun run;
  EmulatorFixture emu;
  ASSERT_TRUE(emu.ok()) << emu.error();
  size_t judged = 0;
  for (int chips : {1, 2, 4})
    for (char cdfsOnly : {'0', '1'})
      for (size_t first = 0; first < controllers.size(); first += kPortsPerBatch) {
        const size_t count = std::min(kPortsPerBatch, controllers.size() - first);
        const std::string disks = backing.path() + "/" + std::to_string(chips) + cdfsOnly + std::to_string(first);
        std::filesystem::create_directories(disks);
        std::vector<RigPort> ports;
        for (size_t i = 0; i < count; ++i)
          ports.push_back({controllers[first + i], preset, "chipCount = " + std::to_string(chips)});
        SetAutorunRows(sources.path(), cdfsOnly);
        for (const char* pass : {"fresh disks", "the produced disks again"}) {
          SCOPED_TRACE(std::string(pass) + ", CDFSOnly " + cdfsOnly + ", " + std::to_string(chips) + " chips");
          const std::vector<std::string> results = run.Start(emu, "[rig]\nbacking = " + disks + "\n" + RigText(ports));
          ASSERT_GE(results.size(), count) << (run.messages.empty() ? "" : run.messages.back());
          ASSERT_NE(results[0], "(not started)") << (run.messages.empty() ? "" : run.messages.back());
          for (size_t i = 0; i < count; ++i) {
            const std::string& controller = controllers[first + i];
            const Refusal* refusal = RefusalFor(controller, preset, static_cast<int>(chips));
            ++judged;
            EXPECT_EQ(results[i], refusal ? refusal->status : "OK")
                << controller << ": " << (refusal ? refusal->reason : "no refusal")
                << "; failed commands:" << ProductionRun::FailedCommands(emu, static_cast<int>(i));
            if (!refusal && results[i] == "OK") ExpectImageAtBound(emu, static_cast<int>(i), image);
          }
        }
      }
  // Every disk ran, twice.
  EXPECT_EQ(judged, 3 * 2 * 2 * controllers.size());
}

INSTANTIATE_TEST_SUITE_P(Presets, AutorunGeometrySweep, testing::ValuesIn(kPresets),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace trevik::test
