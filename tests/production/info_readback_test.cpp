// What a whole Start leaves in the info block (both copies) and, on QD427
// disks, in page 4, read back from the emulated flash: the identity from the
// family's parameter file and the option bytes each family and flash give.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "params/device_param_record.h"
#include "tests/production/production_rig.h"

namespace trevik::test {
namespace {

using Bytes = std::vector<uint8_t>;
using Field = std::pair<int, Bytes>;  // offset, expected bytes

struct ReadbackCase {
  const char* name;
  const char* controller;
  const char* preset;
  const char* rigMore;
  std::function<void()> tweak;  // parameter changes after the files were read
  std::vector<Field> info;      // bytes of the info block
  std::vector<Field> page4;     // bytes of page 4 (QD427)
};

uint16_t Hex(const char* field) { return static_cast<uint16_t>(std::stoul(std::string(field, 4), nullptr, 16)); }

// A length byte and its text, as page 4 holds its USB strings.
Bytes LengthAndText(const std::string& text) {
  Bytes b(text.begin(), text.end());
  b.insert(b.begin(), static_cast<uint8_t>(text.size() + 1));
  return b;
}

void Set(char& field, char value) { field = value; }

// Fields every family takes from its parameter file the same way (the
// shipped files: Pub1Option '1' with no bound, DiskType '0', IdleMode '1',
// PowerConsumption 0), and the serial number the disk got: the family's
// StartSerial after the run. QD426 keeps the template's "no autorun".
std::vector<Field> IdentityFields(const DeviceParamRecord& p, uint8_t chipCode) {
  const bool qd426 = (chipCode & 0xF0) == 0x80, qd427 = (chipCode & 0xF0) == 0x20;
  Bytes serial{0x1E, 0x03};
  for (char c : std::string(p.StartSerial, 14)) serial.insert(serial.end(), {uint8_t(c), 0});
  Bytes inquiry{0x00, 0x80, 0x02, 0x02, 0x1F, 0, 0, 0};
  for (const Bytes& text : {Bytes(p.VendorName, p.VendorName + 8), Bytes(p.ProductName, p.ProductName + 16),
                            Bytes(p.Revision, p.Revision + 4)})
    inquiry.insert(inquiry.end(), text.begin(), text.end());
  const uint16_t vid = Hex(p.VID), pid = Hex(p.PID);
  return {{0, serial},
          {32, {0x71, 0x3A}},
          {34, {uint8_t(vid), uint8_t(vid >> 8), uint8_t(pid), uint8_t(pid >> 8)}},
          {38, {0xFF, 0xFF}},  // Public Area I to the end of the disk
          {40, qd427 ? Bytes{0xFF, 0xFF} : Bytes{0, 0}},  // no Security Area
          {42, {0xFF, 0xFF, 0xFF, 0xFF}},                 // no password
          {53, {0x31}},
          {55, {0x10}},
          {57, {'m', 'a', 'r', 'k'}},
          {61, {uint8_t(qd426 ? 0xFF : 0x00)}},
          {64, inquiry},
          {100, Bytes(21, 0)},
          {121, {'m', 'a', 'r', 'k'}}};
}

uint32_t CopyPage(const EmulatorFixture& emu, int copy) {
  const DevLnkEmuDiskInfo info = emu.Info(0);
  if (copy == 0) return 0;
  const bool halves = (info.chipCode & 0xF0) == 0x20 && (info.flashFlags & 0x80);
  return halves ? info.blockStride / 2 : info.blockStride;
}

// The common fields without those a row gives a value of its own.
std::vector<Field> Without(const std::vector<Field>& common, const std::vector<Field>& own) {
  std::vector<Field> kept;
  for (const Field& f : common) {
    bool overlaps = false;
    for (const Field& o : own)
      overlaps |= f.first < o.first + int(o.second.size()) && o.first < f.first + int(f.second.size());
    if (!overlaps) kept.push_back(f);
  }
  return kept;
}

void ExpectFields(const Bytes& page, const std::vector<Field>& fields, const char* what) {
  for (const auto& [offset, expected] : fields) {
    ASSERT_LE(offset + expected.size(), page.size()) << what << " " << offset;
    EXPECT_EQ(Bytes(page.begin() + offset, page.begin() + offset + expected.size()), expected)
        << what << " bytes from " << offset;
  }
}

void ExpectCheckBytes(const Bytes& b) {
  uint8_t half1 = 0, half2 = 0;
  uint16_t total = 0;
  for (int i = 0; i < 64; ++i) half1 = uint8_t(half1 + b[i]);
  for (int i = 64; i < 128; ++i) half2 = uint8_t(half2 + b[i]);
  for (int i = 0; i < 128; ++i) total = uint16_t(total + b[i]);
  EXPECT_EQ(half1, 0);
  EXPECT_EQ(half2, 0);
  EXPECT_EQ(b[128] << 8 | b[129], total);
}

DeviceParamRecord& P426() { return g_param426; }
DeviceParamRecord& P421() { return g_param421; }
DeviceParamRecord& P427() { return g_param427; }
DeviceParamRecord& Pjqm() { return g_paramJQMUFD; }

const Bytes kOptions426 = {0x80, 0x88, 0x01, 0x00, 0x8E, 0x00};
const Bytes kOptions = {0x20, 0x85, 0x01, 0x20, 0x8E, 0x00};
const Bytes kOptionsHalfZones = {0x20, 0x85, 0x01, 0x00, 0x8F, 0x08};
const Bytes kOptions427 = {0x20, 0x85, 0x01, 0x60, 0x8E, 0x00};
const Bytes kUsable1000 = {0xE8, 0x03}, kUsable1016 = {0xF8, 0x03}, kUsable508 = {0xFC, 0x01};

// Zone table 1 of a one-chip, one-zone disk: its one entry (big-endian);
// the writers leave the cells of other zones as their page starts (QD427
// fills it with 0xFF, the others with 0).
Bytes ZoneTableOfOneZone(uint16_t usable, uint8_t fill = 0) {
  Bytes table(64, fill);
  table[0] = uint8_t(usable >> 8), table[1] = uint8_t(usable);
  return table;
}

Bytes Padded(const char* text, size_t width) {
  Bytes b(width, 0);
  std::memcpy(b.data(), text, std::min(width, std::strlen(text)));
  return b;
}

// Page 4 of the shipped QD427 file: its texts, hub on with the external port
// always on, no port clock, sensor off.
std::vector<Field> Page4Of(const DeviceParamRecord& p) {
  auto text = [](const char* field) {
    std::string t(field, 31);
    return LengthAndText(t.substr(0, t.find_last_not_of(std::string(" \0", 2)) + 1));
  };
  const uint16_t hubPid = Hex(p.HubPID);
  return {{0, text(p.iManufacturer)},
          {32, text(p.StorageiProduct)},
          {64, text(p.HubiProduct)},
          {128, {uint8_t(hubPid), uint8_t(hubPid >> 8), 0x24, 0x91, 0xCC, 0xC2, 0x09, 0x00, 0x00, '1'}},
          {158, {0x0B}}};
}

const ReadbackCase kCases[] = {
    {"Qd426", "Vtq2", "large64", "", [] {},
     {{30, kUsable1000}, {46, {0x00}}, {47, kOptions426}, {54, {0xFF}}, {56, {0xFF}}, {62, {0x00}}, {125, {0, 0}}}, {}},
    {"Qd426Blink0IdleOff", "Vtq2", "large64", "",
     [] {
       P426().BlinkInterval = 0;
       Set(P426().IdleMode, '0');
     },
     {{54, {0x20, 0x00}}}, {}},
    // Flash 0x0E: the pattern scan's (506 - 11) x 2 usable blocks, and the
    // automatic cycle and table mode of that flash.
    {"Qd426Flash0E", "Vtq2", "special0e", "", [] {}, {{30, {0xDE, 0x03}}, {46, {0x40}}, {62, {0x40}}}, {}},
    // Controller 0x10 on flash 0x0E: the table scan's 1016, capped at 1000,
    // which its one zone holds.
    {"Qd10Flash0E", "QD00", "special0e", "factoryPattern = 1", [] {},
     {{30, kUsable1000}, {46, {0x44}}, {47, kOptions}, {62, {0x40}}, {256, {0x00}}}, {}},
    {"Qd421ZoneTables", "QD01", "large64", "", [] {},
     {{30, kUsable1016},
      {46, {0x44}},
      {47, kOptions},
      {56, {0x00}},
      {62, {0xFE}},
      {125, {0, 0}},
      {192, ZoneTableOfOneZone(1000)},
      {256, {0x44, 0x00, 0, 0}},
      {272, Bytes(64, 0)},
      {264, {0, 0}},
      {268, {0}}},
     {}},
    {"Qd421VoltageHighPowerManagement", "QD01", "large64", "", [] {
       Set(P421().VoltageCtrl, '2');
       Set(P421().PWRManagement, '1');
       Set(P421().WriteDisturb, '1');  // a bit of the multi-plane table modes only
     },
     {{62, {0xFE}}, {256, {0x66, 0x07}}}, {}},
    {"Qd421WriteDisturb", "QD01", "small32", "chipCount = 2", [] { Set(P421().WriteDisturb, '1'); },
     {{30, kUsable1000}, {62, {0x02}}, {192, {0, 0}}}, {}},
    {"Qd421SecurityArea", "QD01", "large64", "",
     [] {
       P421().Pub1Blk = 64;
       P421().SecBlk = 16;
       Set(P421().SecOption, '1');
       std::memcpy(P421().Password, "pw12", 4);
       std::memcpy(P421().Hint, "the hint", 8);
     },
     // 64 MB of Public Area I (512 blocks), the Security Area's 16 MB behind it.
     {{38, {0x80, 0x02, 0x00, 0x02, 'p', 'w', '1', '2'}}, {130, Padded("the hint", 32)}},
     {}},
    {"Qd421FixedDiskCycle3", "QD01", "large64", "",
     [] {
       Set(P421().DiskType, '1');
       Set(P421().Cycle, '3');
     },
     {{46, {0x88}}, {65, {0x00}}}, {}},
    {"Qd421TaggedFourPlanesPerformance1", "QD13", "plane74", "", [] { Set(P421().ReneasePerformance, '1'); },
     {{62, {0xCD}}, {256, {0x44}}, {264, {0x00, 0x01}}, {268, {0x40}}}, {}},
    {"Qd421VoltageLow", "QD01", "large64", "", [] { Set(P421().VoltageCtrl, '0'); }, {{256, {0x22}}}, {}},
    {"Qd421HalfZones", "QD03", "halfzone", "", [] { Set(P421().UpdateSig, '1'); },
     {{30, kUsable508}, {47, kOptionsHalfZones}, {62, {0xFE}}, {125, {0x55, 0xAA}}, {270, {0x01, 0x06}}}, {}},
    {"Qd421TwoPlanes", "QD01", "plane72", "", [] {
       Set(P421().UpdateSig, '1');
       Set(P421().WriteDisturb, '1');
     },
     {{30, {125, 31}},
      {47, kOptions},
      {62, {0xFF}},  // 0xFD with the write-disturb bit
      {125, {0x55, 0xAA}},
      {256, {0x44}},
      {260, {125, 0x00, 0xF0, 0x0F}},
      {264, {0x00, 0x01}},
      {268, {0x40}}},
     {}},
    {"Qd421FourPlanesPsc", "QD01", "plane74", "", [] { Set(P421().PSCOption, '1'); },
     {{30, {125, 62}}, {62, {0xFD}}, {125, {0, 0}}, {256, {0x66}}, {260, {0x1C, 0x01, 0xF0, 0x1F}}, {264, {0x00, 0x01}},
      {268, {0x40}}},
     {}},
    {"Qd427", "QD21", "large64", "", [] {},
     {{30, kUsable1016},
      {38, {0xFF, 0xFF, 0xFF, 0xFF}},
      {46, {0x00}},
      {47, kOptions427},
      {56, {0x00}},
      {62, {0xFE}},
      {192, ZoneTableOfOneZone(1000, 0xFF)},
      {256, {0xD4, 0x00, 0, 0}},
      {272, Bytes(64, 0xFF)},
      {266, {0, 0}}},
     {}},
    {"Qd427HalfBlocksCycle4", "QD22", "halfblock", "", [] { Set(P427().Cycle, '4'); },
     {{30, kUsable1016}, {46, {0xCC}}, {47, kOptions427}, {62, {0xFE}}}, {}},
    {"Qd20", "QD20", "large64", "", [] {}, {{30, kUsable1016}, {47, kOptions}, {62, {0xFE}}}, {}},
    {"Qd427HubAndSensor", "QD21", "large64", "", [] {
       Set(P427().VoltageCtrl, '2');
       Set(P427().PWRManagement, '1');
       Set(P427().ExtPortEnable, '2');
       Set(P427().ExtPortClock, '3');
       Set(P427().FingerPrintEnable, '1');
       std::memset(P427().iManufacturer, 0, sizeof P427().iManufacturer);
     },
     {{256, {0xE6, 0x07}}},
     {{0, LengthAndText("USB Composite Device")}, {130, {0x34}}, {134, {0x69, 0x00, 0x01}}}},
    {"Qd427VoltageLow", "QD21", "large64", "", [] { Set(P427().VoltageCtrl, '0'); }, {{256, {0xB2}}}, {}},
    {"Qd427HubOff", "QD21", "large64", "", [] { Set(P427().HubEnable, '0'); }, {}, {{130, {0x0E}}, {135, {0xFF}}}},
    {"Jqm", "QD71", "large64", "", [] {
       Pjqm().msDelay = 0x12;
       Pjqm().usDelay = 0x34;
     },
     {{30, kUsable1000}, {46, {0x44}}, {47, kOptions}, {62, {0x00}}, {256, {0x44, 0x00}}, {336, {0x12, 0x34}}}, {}},
    {"JqmVoltageHighPowerManagement", "QD71", "large64", "",
     [] {
       Set(Pjqm().VoltageCtrl, '2');
       Set(Pjqm().PWRManagement, '1');
     },
     {{256, {0x66, 0x07, 0, 0}}}, {}},
    {"JqmHalfZones", "QD71", "halfzone", "", [] {}, {{30, kUsable508}, {47, kOptions}, {62, {0xFE}}, {270, {0x01, 0x06}}},
     {}},
};

// Failures name the case, not its bytes.
void PrintTo(const ReadbackCase& c, std::ostream* os) { *os << c.name; }

class InfoReadbackTest : public ::testing::TestWithParam<ReadbackCase> {};

TEST_P(InfoReadbackTest, BothCopiesHoldWhatTheFileAndFlashGive) {
  const ReadbackCase& c = GetParam();
  ProductionRun run;
  c.tweak();
  EmulatorFixture emu;
  ASSERT_TRUE(emu.ok()) << emu.error();
  const std::vector<std::string> results =
      run.Start(emu, RigText({{c.controller, c.preset, c.rigMore}}));
  ASSERT_FALSE(results.empty());
  ASSERT_EQ(results[0], "OK") << "failed commands:" << ProductionRun::FailedCommands(emu, 0);

  const DeviceParamRecord& params = *ParamRecordForChip(emu.Info(0).chipCode);
  Bytes copies[2];
  for (int copy = 0; copy < 2; ++copy) {
    SCOPED_TRACE("copy " + std::to_string(copy));
    copies[copy] = emu.ReadPageData(0, CopyPage(emu, copy));
    ASSERT_GE(copies[copy].size(), 512u);
    ExpectCheckBytes(copies[copy]);
    // A row's own value of a byte takes the place of the common one.
    ExpectFields(copies[copy], Without(IdentityFields(params, emu.Info(0).chipCode), c.info), "info block");
    ExpectFields(copies[copy], c.info, "info block");
    if (!c.page4.empty() || (emu.Info(0).chipCode & 0xF0) == 0x20) {
      const Bytes page4 = emu.ReadPageData(0, CopyPage(emu, copy) + 4);
      ExpectFields(page4, c.page4.empty() ? Page4Of(params) : c.page4, "page 4");
    }
  }
  EXPECT_EQ(Bytes(copies[0].begin(), copies[0].begin() + 338), Bytes(copies[1].begin(), copies[1].begin() + 338));
  // Controllers 0x1B-0x1F write their info pages with the spare tag.
  const uint8_t chip = emu.Info(0).chipCode;
  if (chip >= 0x1B && chip <= 0x1F) {
    for (int copy = 0; copy < 2; ++copy) {
      const auto spare = emu.ReadSpare(0, CopyPage(emu, copy));
      EXPECT_EQ(Bytes(spare.begin(), spare.begin() + 6), (Bytes{0x6C, 0x6C, 0xC6, 0xC6, 0xFF, 0xFF})) << copy;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Families, InfoReadbackTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ReadbackCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trevik::test
