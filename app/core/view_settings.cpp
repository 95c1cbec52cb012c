/*
 * Reads and writes the view settings file as fixed-size text of key:value lines, and maps stored
 * codes to row counts, item heights, font heights and column positions. FormatViewSettings writes
 * the keys in one order and pads the text with NULs to kViewSettingsFileSize. ParseViewSettings
 * reads the keys back with a ValueReader that relies on that order. ColumnLayout keeps each
 * optional column's list index, which is 0 while the column is hidden.
 */
#include "app/core/view_settings.h"

#include <algorithm>
#include <iterator>

#include "shared/platform/atomic_file.h"
#include "shared/platform/input_file.h"
#include "shared/platform/program_folder.h"

namespace trevik {

ViewSettings g_viewSettings;

namespace {

// Entries follow OptionalColumn order, as do both key tables below, which the loops index by the
// same column number.
constexpr OptionalColumnInfo kColumns[OPTIONAL_COLUMNS] = {
    {"Capacity", 80},      {"USB VID/PID", 80}, {"Inquiry Strings", 180}, {"Serial Number", 120},
    {"Write Protect", 50}, {"Flash ID", 170},   {"Operating Mode", 80},
};

constexpr const char* kFlagKeys[OPTIONAL_COLUMNS] = {"Capacity:",     "VPID:",    "Inquiry:", "SerialNumber:",
                                                     "WriteProtect:", "FlashID:", "OPMode:"};
constexpr const char* kWidthKeys[OPTIONAL_COLUMNS] = {"Capacity_Col:",     "VPID_Col:",    "Inquiry_Col:",
                                                      "SerialNumber_Col:", "WriteProtect_Col:", "FlashID_Col:",
                                                      "OPMode_Col:"};

// Walks the values of a settings text in file order.
class ValueReader {
 public:
  explicit ValueReader(std::string_view text) : text_(text) {}

  // The position of the key's value, or npos when the key does not occur
  // or no colon is left.
  size_t Next(const char* key) {
    // The key is only checked to occur somewhere; the value read is the one after the next colon
    // past the current position, so keys must be read in the order the file holds them.
    if (text_.find(key) == std::string_view::npos) return std::string_view::npos;
    size_t colon = text_.find(':', position_);
    if (colon == std::string_view::npos) return colon;
    position_ = colon + 1;
    return position_;
  }

  // A one-character value from '0' to `highest`; anything else reads as 0.
  void Flag(const char* key, char highest, uint8_t& field) {
    size_t at = Next(key);
    if (at == std::string_view::npos) return;
    // An empty value at the very end of the text reads as 0.
    char c = at < text_.size() ? text_[at] : 0;
    field = c >= '0' && c <= highest ? static_cast<uint8_t>(c - '0') : 0;
    position_ = at + 1;
  }

  // Up to four decimal digits, ended by a CR, a LF (a file whose lines end
  // in LF alone) or a blank; a value holding anything else reads as 0.
  void Width(const char* key, int32_t& field) {
    size_t at = Next(key);
    if (at == std::string_view::npos) return;
    int32_t value = 0;
    size_t i = at;
    bool valid = true;
    // Reading stops after four characters, so "12345" gives 1234 and leaves the position on the 5,
    // where the next key's colon search starts.
    for (; i < text_.size() && i < at + 4 && text_[i] != '\r' && text_[i] != '\n' && text_[i] != ' '; ++i) {
      if (text_[i] < '0' || text_[i] > '9') valid = false;
      else value = value * 10 + (text_[i] - '0');
    }
    // Any non-digit, as in "8x", makes the whole value 0; valid values are clamped to
    // kMaxColumnWidth.
    field = valid ? std::clamp<int32_t>(value, 0, kMaxColumnWidth) : 0;
    position_ = i;
  }

 private:
  std::string_view text_;
  size_t position_ = 0;
};

}  // namespace

const OptionalColumnInfo& ColumnInfo(int column) { return kColumns[column]; }

std::string FormatViewSettings(const ViewSettings& s) {
  std::string text;
  auto line = [&](const char* key, int value) { text += key + std::to_string(value) + "\r\n"; };
  line("Device:", s.maxDevicesCode);
  for (int c = 0; c < OPTIONAL_COLUMNS; ++c) line(kFlagKeys[c], s.show[c]);
  line("HideInfo:", s.hideInfo);
  line("Specific:", s.specific);
  line("DriverUnInst:", s.driverUninstall);
  line("FontSize:", s.fontSizeCode);
  line("Device_Col:", s.deviceColWidth);
  line("Status_Col:", s.statusColWidth);
  for (int c = 0; c < OPTIONAL_COLUMNS; ++c) line(kWidthKeys[c], s.columnWidth[c]);
  // Padding with NULs gives every file the same size, the size the loader reads at most.
  text.resize(kViewSettingsFileSize, '\0');
  return text;
}

std::optional<ViewSettings> ParseViewSettings(std::string_view bytes) {
  bytes = bytes.substr(0, kViewSettingsFileSize);
  // Text without "Device:" yields no settings at all.
  if (bytes.find("Device:") == std::string_view::npos) return std::nullopt;
  ViewSettings s;
  ValueReader reader(bytes);
  reader.Flag("Device:", '4', s.maxDevicesCode);
  // "Auto:" is not among the keys FormatViewSettings writes, so in such a file Next finds no key
  // and the position stays ready for "Capacity:".
  reader.Flag("Auto:", '1', s.autoMode);
  for (int c = 0; c < OPTIONAL_COLUMNS; ++c) reader.Flag(kFlagKeys[c], '1', s.show[c]);
  reader.Flag("HideInfo:", '1', s.hideInfo);
  reader.Flag("Specific:", '1', s.specific);
  uint8_t uninstall = 0;
  reader.Flag("DriverUnInst:", '1', uninstall);
  s.driverUninstall = uninstall;
  reader.Flag("FontSize:", '6', s.fontSizeCode);
  reader.Width("Device_Col:", s.deviceColWidth);
  reader.Width("Status_Col:", s.statusColWidth);
  for (int c = 0; c < OPTIONAL_COLUMNS; ++c) reader.Width(kWidthKeys[c], s.columnWidth[c]);
  return s;
}

std::string ViewSettingsPath() { return ProgramFolder() + "/frm.set"; }

std::optional<ViewSettings> LoadViewSettings(const std::string& path, std::string* problem) {
  std::string bytes;
  // The file is never longer than the program writes it: anything longer is
  // some other file, named and kept.
  const InputFileStatus read = ReadInputFile(path, kViewSettingsFileSize, BeyondLimit::kRefuse, bytes);
  // A missing file leaves the problem empty, while other faults describe it; either way no
  // settings are returned.
  if (problem) *problem = read.Ok() || read.fault == InputFileFault::kMissing ? "" : InputFileProblem(path, read);
  if (!read.Ok()) return std::nullopt;
  return ParseViewSettings(bytes);
}

WriteFileResult WriteViewSettings(const std::string& path, const ViewSettings& settings) {
  return WriteFileAtomically(path, FormatViewSettings(settings));
}

bool SaveViewSettings(const std::string& path, const ViewSettings& settings) {
  return WriteViewSettings(path, settings).kind == WriteFileResult::kOk;
}

// Codes 1 to 4 give 4, 8, 12 or 16 rows; any other code gives 4.
int RowCountOf(uint8_t code) { return code >= 1 && code <= 4 ? 4 * code : 4; }

int ItemHeightFactorOf(uint8_t code) {
  switch (code) {
    case 1: return 8;
    case 2: return 4;
    case 3: return 3;
    default: return 2;
  }
}

int FontHeightOf(uint8_t code, uint32_t osBuild) {
  if (code >= 1 && code <= 6) return kFontHeights[code - 1];
  // Codes outside 1 to 6 take their height from the OS build number instead.
  return osBuild >= 2600 ? 15 : 14;
}

// Shown columns hold list indices from 2 upward in column order, after the two fixed columns. Show
// gives this column 2 plus the number of shown columns before it, and moves each shown column
// after it one place right. With columns 1 and 4 shown at 2 and 3, Show(2) gives column 2 index 3
// and column 4 index 4.
void ColumnLayout::Show(int column) {
  if (IsShown(column)) return;
  int before = 0;
  for (int c = 0; c < OPTIONAL_COLUMNS; ++c) {
    if (!IsShown(c)) continue;
    if (c < column) ++before;
    else ++index_[c];
  }
  index_[column] = 2 + before;
}

void ColumnLayout::Hide(int column) {
  if (!IsShown(column)) return;
  // Hide moves every later shown column one place left, keeping the indices consecutive.
  for (int c = column + 1; c < OPTIONAL_COLUMNS; ++c)
    if (IsShown(c)) --index_[c];
  index_[column] = 0;
}

int ColumnLayout::ShownCount() const {
  return static_cast<int>(std::count_if(index_.begin(), index_.end(), [](int i) { return i != 0; }));
}

}  // namespace trevik
