/*
 * Checks how view settings are written, read and stored. FormatViewSettings writes a fixed
 * 4096-byte block of Key:value lines padded with zero bytes. ParseViewSettings reads that text
 * back into a ViewSettings, or yields nothing. SaveViewSettings and LoadViewSettings carry the
 * same text through a file. ColumnLayout numbers the optional columns that are shown, and
 * RowCountOf, FontHeightOf and ItemHeightFactorOf turn stored codes into sizes.
 */
#include "app/core/view_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/support/test_support.h"

namespace trevik {
namespace {

// Each field set here gets a nonzero value, so a field that the text drops or misreads makes the
// round-trip comparison unequal.
ViewSettings Sample() {
  ViewSettings s;
  s.maxDevicesCode = 4;
  s.show[COL_VID_PID] = 1;
  s.show[COL_SERIAL_NUMBER] = 1;
  s.hideInfo = 1;
  s.specific = 1;
  s.fontSizeCode = 3;
  s.deviceColWidth = 140;
  s.statusColWidth = 260;
  s.columnWidth[COL_VID_PID] = 95;
  // The width 1200 must come back unchanged from the round trip, so it lies within the widths
  // Parse accepts, unlike 9999 further down.
  s.columnWidth[COL_SERIAL_NUMBER] = 1200;
  s.driverUninstall = 1;
  return s;
}

TEST(ViewSettingsFile, ExactLayout) {
  std::string text = FormatViewSettings(Sample());
  ASSERT_EQ(text.size(), 4096u);
  // The keys follow this fixed order rather than the field order: DriverUnInst comes before
  // FontSize, and each flag or width Sample leaves unset is written as 0.
  const std::string lines =
      "Device:4\r\nCapacity:0\r\nVPID:1\r\nInquiry:0\r\nSerialNumber:1\r\nWriteProtect:0\r\nFlashID:0\r\n"
      "OPMode:0\r\nHideInfo:1\r\nSpecific:1\r\nDriverUnInst:1\r\nFontSize:3\r\nDevice_Col:140\r\n"
      "Status_Col:260\r\nCapacity_Col:0\r\nVPID_Col:95\r\nInquiry_Col:0\r\nSerialNumber_Col:1200\r\n"
      "WriteProtect_Col:0\r\nFlashID_Col:0\r\nOPMode_Col:0\r\n";
  EXPECT_EQ(text.substr(0, lines.size()), lines);
  // Every byte after the last CR LF, up to byte 4096, is zero.
  EXPECT_EQ(text.find_first_not_of('\0', lines.size()), std::string::npos);
}

TEST(ViewSettingsFile, RoundTripKeepsHiddenWidths) {
  EXPECT_EQ(ParseViewSettings(FormatViewSettings(Sample())), Sample());
}

// A file whose lines end in LF alone (saved by an editor here) reads as
// the same file with CR LF.
TEST(ViewSettingsFile, LinesEndedByLfAloneReadTheSame) {
  std::string text = FormatViewSettings(Sample());
  // Each pass removes the CR of one CR LF pair; find starts again from the beginning each time, so
  // it reaches each pair that is still left.
  for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
  EXPECT_EQ(ParseViewSettings(text), Sample());
}

// Device:5 falls back to code 0, a flag of 2 or a control byte reads as 0, FontSize:7 reads as 0
// and 12x4 reads as 0. Status_Col:9999 is instead clamped to kMaxColumnWidth. Auto is read even
// though Format never writes it.
TEST(ViewSettingsFile, OutOfRangeAndInvalidValuesReadAsDefaults) {
  auto s = ParseViewSettings("Device:5\r\nAuto:1\r\nCapacity:2\r\nVPID:\x01\r\nFontSize:7\r\nDevice_Col:12x4\r\n"
                             "Status_Col:9999\r\n");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->maxDevicesCode, 0);
  EXPECT_EQ(RowCountOf(s->maxDevicesCode), 4);
  EXPECT_EQ(s->autoMode, 1);
  EXPECT_EQ(s->show[COL_CAPACITY], 0);
  EXPECT_EQ(s->show[COL_VID_PID], 0);
  EXPECT_EQ(s->fontSizeCode, 0);
  // The same font code gives 15 or 14 depending on the second argument, 2600 or 2195.
  EXPECT_EQ(FontHeightOf(s->fontSizeCode, 2600), 15);
  EXPECT_EQ(FontHeightOf(s->fontSizeCode, 2195), 14);
  EXPECT_EQ(s->deviceColWidth, 0);
  EXPECT_EQ(s->statusColWidth, kMaxColumnWidth);
}

TEST(ViewSettingsFile, ValuesAreTakenInFileOrder) {
  // "VPID:" written before "Capacity:" gives its value to Capacity.
  auto s = ParseViewSettings("Device:2\r\nVPID:1\r\nCapacity:0\r\n");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->maxDevicesCode, 2);
  EXPECT_EQ(s->show[COL_CAPACITY], 1);
  EXPECT_EQ(s->show[COL_VID_PID], 0);
}

TEST(ViewSettingsFile, WithoutDeviceKeyItIsNoSettingsFile) {
  // A text with no Device key gives no settings, and that includes a full-size block that is all
  // zero.
  EXPECT_FALSE(ParseViewSettings("Capacity:1\r\n"));
  EXPECT_FALSE(ParseViewSettings(std::string(4096, '\0')));
}

TEST(ViewSettingsFile, SaveAndLoadAndFailedSaveKeepsOldFile) {
  test::TempFolder folder;
  const std::string path = folder.File("frm.set");
  EXPECT_FALSE(LoadViewSettings(path));
  ASSERT_TRUE(SaveViewSettings(path, Sample()));
  EXPECT_EQ(LoadViewSettings(path), Sample());
  // Saving into a folder that does not exist fails and leaves the earlier file holding Sample.
  EXPECT_FALSE(SaveViewSettings(folder.File("missing/frm.set"), ViewSettings{}));
  EXPECT_EQ(LoadViewSettings(path), Sample());
}

TEST(ViewSettingsFile, ShippedWorkFolderFileShowsSixteenRows) {
  auto s = LoadViewSettings(std::string(TREVIK_TEST_SOURCE_DIR) + "/../res/work/frm.set");
  ASSERT_TRUE(s);
  EXPECT_EQ(RowCountOf(s->maxDevicesCode), 16);
}

// Shown optional columns are numbered from 2 in their fixed column order, not in the order they
// were shown. Capacity, shown after VPID, takes 2 and moves VPID to 3. A hidden column reads 0,
// and ShownCount counts only the shown ones.
TEST(ColumnLayout, ShownColumnsRenumber) {
  ColumnLayout layout;
  layout.Show(COL_VID_PID);
  EXPECT_EQ(layout.IndexOf(COL_VID_PID), 2);
  layout.Show(COL_CAPACITY);
  EXPECT_EQ(layout.IndexOf(COL_CAPACITY), 2);
  EXPECT_EQ(layout.IndexOf(COL_VID_PID), 3);
  layout.Show(COL_OP_MODE);
  EXPECT_EQ(layout.IndexOf(COL_OP_MODE), 4);
  layout.Hide(COL_CAPACITY);
  EXPECT_EQ(layout.IndexOf(COL_VID_PID), 2);
  EXPECT_EQ(layout.IndexOf(COL_OP_MODE), 3);
  EXPECT_EQ(layout.IndexOf(COL_CAPACITY), 0);
  EXPECT_EQ(layout.ShownCount(), 2);
}

TEST(ViewSettingsCodes, RowsAndItemHeights) {
  EXPECT_EQ(RowCountOf(3), 12);
  EXPECT_EQ(RowCountOf(0), 4);
  EXPECT_EQ(ItemHeightFactorOf(1), 8);
  EXPECT_EQ(ItemHeightFactorOf(4), 2);
  EXPECT_EQ(FontHeightOf(6, 2600), 48);
}

}  // namespace
}  // namespace trevik
