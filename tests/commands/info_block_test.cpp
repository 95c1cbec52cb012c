// The info-block formats: template, check bytes, reader checks, serial
// characters, zone-table layout, page-4 builder and copy placement.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devlink/device_record.h"
#include "devlink/info_block/info_placement.h"
#include "devlink/info_block/usb_info_block.h"
#include "devlink/info_block/usb_page4_info.h"
#include "devlink/info_block/zone_layout.h"

namespace trevik {
namespace {

// Reads pairs of hex digits and skips blanks between pairs, so "2C91 CC" gives 2C, 91, CC. A lone
// trailing digit is dropped because a pair needs i + 1 < size.
std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < text.size();) {
    if (text[i] == ' ') { ++i; continue; }
    bytes.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return bytes;
}

TEST(InfoTemplateTest, HoldsTheTemplateBytes) {
  std::vector<uint8_t> expected = Hex(
      "1E03 3000 3000 3000 3000 3000 3000 3000 3000 3000 3000 3000 3000 3000 3000 E803"
      "713A 3E0B 3005 FFFFFFFFFFFFFFFFFF 40A90720 FFFFFFFFFFFFFFFFFFFFFFFFFF"
      "0080 0202 1F00 0000 5164343236202020 55534232466C61736853746F72616765 302E3030");
  // The text covers fewer than 128 bytes; resizing pads with zeros, so the rest of the template
  // must be zero.
  expected.resize(128, 0);
  EXPECT_EQ(std::vector<uint8_t>(g_usbInfoTemplate, g_usbInfoTemplate + 128), expected);
}

class InfoPageTest : public ::testing::Test {
 protected:
  // Check bytes are set after the page is started, since they cover the content already written.
  void SetUp() override {
    std::memset(page_, 0, sizeof page_);
    StartInfoPage(page_);
    SetInfoCheckBytes(page_);
  }
  uint8_t page_[4096];
};

TEST_F(InfoPageTest, StartedPageCarriesMarksAndValidCheckBytes) {
  // One mark lies in each 64-byte half.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(page_ + 57), 4), "mark");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(page_ + 121), 4), "mark");
  InfoBlockCheck check = CheckInfoBlock(page_);
  EXPECT_TRUE(check.halvesSumToZero);
  EXPECT_TRUE(check.marksPresent);
  EXPECT_TRUE(check.sumMatches);
  EXPECT_TRUE(check.WellFormed());
  uint8_t low = 0, high = 0;
  uint16_t total = 0;
  // An independent recount: each half must sum to 0 mod 256, and the 16-bit sum of bytes 0 to 127
  // is stored high byte first at 128 and 129.
  for (int i = 0; i < 128; ++i) {
    (i < 64 ? low : high) += page_[i];
    total = uint16_t(total + page_[i]);
  }
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 0);
  EXPECT_EQ(page_[128] << 8 | page_[129], total);
  EXPECT_EQ(InfoVid(page_), 0x0B3E);
  EXPECT_EQ(InfoPid(page_), 0x0530);
  EXPECT_EQ(InfoUsableBlocks(page_), 1000);
  EXPECT_TRUE(HasSerialDescriptor(page_));
}

TEST_F(InfoPageTest, CheckByteOffByOneFailsTheHalf) {
  // Adding 1 to a byte of the lower half leaves that half summing to 1.
  page_[63] += 1;
  EXPECT_FALSE(CheckInfoBlock(page_).halvesSumToZero);
  EXPECT_FALSE(CheckInfoBlock(page_).WellFormed());
}

TEST_F(InfoPageTest, MissingSecondMarkIsNotWellFormed) {
  // Move the mark's bytes so that both halves still sum to zero.
  page_[121] = 0;
  // Bytes 121 and 127 are both in the upper half, so moving 'm' from one to the other keeps that
  // half's sum and the total unchanged; only the mark is lost.
  page_[127] = uint8_t(page_[127] + 'm');
  InfoBlockCheck check = CheckInfoBlock(page_);
  EXPECT_TRUE(check.halvesSumToZero);
  EXPECT_FALSE(check.marksPresent);
  EXPECT_FALSE(check.WellFormed());
}

TEST_F(InfoPageTest, SumWordIsCheckedApart) {
  // WellFormed does not include sumMatches; a bad sum word is reported on its own.
  page_[129] ^= 1;
  InfoBlockCheck check = CheckInfoBlock(page_);
  EXPECT_TRUE(check.WellFormed());
  EXPECT_FALSE(check.sumMatches);
}

TEST_F(InfoPageTest, BytesBeyond129AreNotCovered) {
  // Bytes from 130 on are outside both the halves and the sum word.
  page_[130] = 0x55;
  page_[200] = 0x77;
  InfoBlockCheck check = CheckInfoBlock(page_);
  EXPECT_TRUE(check.WellFormed() && check.sumMatches);
}

TEST_F(InfoPageTest, SerialCharactersRoundTrip) {
  // Two bytes per character, character then 0: the 14th character lands at 2 + 2 × 13 = 28.
  const char serial[14] = {'A', 'B', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'C', 'D', 'E'};
  WriteSerialCharacters(page_, serial);
  EXPECT_EQ(page_[2], 'A');
  EXPECT_EQ(page_[3], 0);
  EXPECT_EQ(page_[28], 'E');
  char read[14];
  ReadSerialCharacters(page_, read);
  EXPECT_EQ(std::memcmp(read, serial, 14), 0);
}

struct ZoneCase {
  std::string name;
  uint8_t zones, chips;
  bool half;
  bool fits;
  // Offsets in table 0 are 192 + 16 × row + 2 × column, and table 1 starts at 272; for example {0,
  // 1, 1} is 192 + 16 + 2 = 210.
  std::vector<ZoneSlot> expectedPrefix;  // the first slots
  // zones × chips when the layout fits, and 0 when it does not.
  size_t count;
};
// A failing case names itself in the log by its name.
void PrintTo(const ZoneCase& c, std::ostream* out) { *out << c.name; }

class ZoneLayoutTest : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(ZoneLayoutTest, Slots) {
  const ZoneCase& c = GetParam();
  std::vector<ZoneSlot> slots;
  // ASSERT so that a layout which should not fit stops before sizes are compared.
  ASSERT_EQ(ZoneSlots(c.zones, c.chips, c.half, &slots), c.fits);
  EXPECT_EQ(slots.size(), c.count);
  for (size_t i = 0; i < c.expectedPrefix.size() && i < slots.size(); ++i) {
    const ZoneSlot& e = c.expectedPrefix[i];
    EXPECT_EQ(slots[i].table, e.table) << i;
    EXPECT_EQ(slots[i].row, e.row) << i;
    EXPECT_EQ(slots[i].column, e.column) << i;
    EXPECT_EQ(slots[i].offset, e.offset) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Geometries, ZoneLayoutTest,
    ::testing::Values(
        ZoneCase{"Plain2x3", 3, 2, false, true,
                 {{0, 0, 0, 192}, {0, 0, 1, 194}, {0, 0, 2, 196}, {0, 1, 0, 208}, {0, 1, 1, 210}}, 6},
        ZoneCase{"PlainFull", 8, 4, false, true, {{0, 0, 0, 192}}, 32},
        ZoneCase{"PlainFiveChips", 2, 5, false, false, {}, 0},
        ZoneCase{"PlainNineZones", 9, 1, false, false, {}, 0},
        // Up to 8 zones: each chip starts two rows further on.
        ZoneCase{"HalfTwoChips", 2, 2, true, true, {{0, 0, 0, 192}, {0, 0, 1, 194}, {0, 2, 0, 224}, {0, 2, 1, 226}}, 4},
        // Rows from the chip count on go to the second table.
        ZoneCase{"HalfThreeChips", 2, 3, true, true,
                 {{0, 0, 0, 192}, {0, 0, 1, 194}, {0, 2, 0, 224}, {0, 2, 1, 226}, {1, 1, 0, 288}, {1, 1, 1, 290}}, 6},
        ZoneCase{"HalfFourChips", 2, 4, true, true,
                 {{0, 0, 0, 192}, {0, 0, 1, 194}, {0, 2, 0, 224}, {0, 2, 1, 226}, {1, 0, 0, 272}, {1, 0, 1, 274},
                  {1, 2, 0, 304}, {1, 2, 1, 306}}, 8},
        // Above 8 zones: each half chip takes the next row.
        ZoneCase{"HalfTenZones", 10, 2, true, true,
                 {{0, 0, 0, 192}, {0, 0, 1, 194}, {0, 0, 2, 196}, {0, 0, 3, 198}, {0, 0, 4, 200}, {0, 1, 0, 208},
                  {0, 1, 1, 210}, {0, 1, 2, 212}, {0, 1, 3, 214}, {0, 1, 4, 216}, {0, 2, 0, 224}}, 20},
        ZoneCase{"HalfSixteenZonesTwoChips", 16, 2, true, true, {{0, 0, 0, 192}}, 32},
        ZoneCase{"HalfFiveChips", 2, 5, true, false, {}, 0},
        ZoneCase{"HalfThirtyTwoZones", 32, 1, true, false, {}, 0}),
    [](const auto& info) { return info.param.name; });

TEST(Page4Test, DefaultsWithoutAValidInfoBlock) {
  uint8_t page[256];
  // Filled with 0xEE so any byte the builder leaves untouched would show.
  std::memset(page, 0xEE, sizeof page);
  BuildUSBPage4({}, 0x1234, nullptr, page);
  // Each text field starts with a length byte of characters plus one, e.g. 20 characters give 21;
  // the fields start at 0, 32 and 64.
  EXPECT_EQ(page[0], 21);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(page + 1), 20), "USB Composite Device");
  EXPECT_EQ(page[21], 0);
  EXPECT_EQ(page[32], 24);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(page + 33), 23), "USB Mass Storage Device");
  EXPECT_EQ(page[64], 23);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(page + 65), 22), "Generic USB Hub Device");
  // The 0x1234 argument is stored low byte first.
  EXPECT_EQ(page[128], 0x34);
  EXPECT_EQ(page[129], 0x12);
  EXPECT_EQ(std::vector<uint8_t>(page + 130, page + 138), Hex("2C91CCC2 09000131"));
  EXPECT_EQ(page[158], 0x0B);
  EXPECT_EQ(page[255], 0);
}

TEST(Page4Test, KeptConfigurationAndLongText) {
  uint8_t page[256];
  const uint8_t config[8] = {0x24, 0x91, 0xCC, 0xC2, 0x49, 0x00, 0x00, '1'};
  std::string longText(40, 'x');
  BuildUSBPage4({longText, "Disk", ""}, 0, config, page);
  // 40 characters are cut to 31, so the length byte is 31 + 1 = 32 and the last character lands at
  // 31.
  EXPECT_EQ(page[0], 32);  // capped at 31 characters
  EXPECT_EQ(page[31], 'x');
  EXPECT_EQ(page[32], 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(page + 33), 4), "Disk");
  // An empty third text takes the default of 22 characters, hence 23.
  EXPECT_EQ(page[64], 23);
  // The expected bytes differ from the config passed in, so the builder does not copy it
  // unchanged.
  EXPECT_EQ(std::vector<uint8_t>(page + 130, page + 138), Hex("2491CCC2 49000131"));  // sensor enabled
}

struct PlacementCase {
  uint8_t chipCode, flashFlags;
  uint16_t blockStride;
  uint32_t copy1;
};

// Copy 0 is always page 0 and the page-4 copy is always four pages after the info copy. For 0x21
// the flags alone move copy 1 from 256 to 128, and stride 64 gives 32.
TEST(InfoPlacementTest, CopyPagesByFamily) {
  const PlacementCase cases[] = {
      {0x81, 0x80, 256, 256}, {0x10, 0x80, 256, 256}, {0x15, 0x88, 128, 128}, {0x21, 0x00, 256, 256},
      {0x21, 0x88, 256, 128}, {0x20, 0x80, 64, 32},   {0x71, 0x80, 512, 512},
  };
  for (const PlacementCase& c : cases) {
    DeviceRecord record;
    record.chipCode = c.chipCode;
    record.flashFlags = c.flashFlags;
    record.blockStride = c.blockStride;
    EXPECT_EQ(InfoCopyPage(record, 0), 0u);
    EXPECT_EQ(InfoCopyPage(record, 1), c.copy1) << std::hex << int(c.chipCode);
    EXPECT_EQ(Page4CopyPage(record, 0), 4u);
    EXPECT_EQ(Page4CopyPage(record, 1), c.copy1 + 4);
  }
}

}  // namespace
}  // namespace trevik
