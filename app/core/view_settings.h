#pragma once
// The operator's view choices and their file "frm.set": optional columns and
// widths, number of port rows, text size, hide-analysis and uninstall
// switches.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shared/platform/atomic_file.h"

namespace trevik {

// The optional information columns, in the order they stand after column 1.
enum OptionalColumn {
  COL_CAPACITY,
  COL_VID_PID,
  COL_INQUIRY,
  COL_SERIAL_NUMBER,
  COL_WRITE_PROTECT,
  COL_FLASH_ID,
  COL_OP_MODE,
  OPTIONAL_COLUMNS
};

struct OptionalColumnInfo {
  const char* title;
  int defaultWidth;
};
const OptionalColumnInfo& ColumnInfo(int column);

struct ViewSettings {
  uint8_t maxDevicesCode = 0;  // 1-4 = 4, 8, 12, 16 rows; 0 = 4 rows
  uint8_t autoMode = 0;
  std::array<uint8_t, OPTIONAL_COLUMNS> show{};  // column flags, 0 or 1
  uint8_t hideInfo = 0;
  uint8_t specific = 0;
  uint8_t fontSizeCode = 0;  // 1-6 = 14, 15, 18, 24, 32, 48; 0 = by build
  int32_t deviceColWidth = 0;
  int32_t statusColWidth = 0;
  std::array<int32_t, OPTIONAL_COLUMNS> columnWidth{};  // 0 = hidden or default
  int32_t driverUninstall = 0;

  bool operator==(const ViewSettings&) const = default;
};

extern ViewSettings g_viewSettings;

inline constexpr size_t kViewSettingsFileSize = 4096;
// Widths read from the file are clamped to this many pixels.
inline constexpr int32_t kMaxColumnWidth = 2000;

// The file's 4096 bytes: one "Key:%d\r\n" line per field, then NULs.
std::string FormatViewSettings(const ViewSettings& settings);

// Reads the settings from the file's bytes. Values are taken in file order
// at the colons that follow one another; a key that does not occur is
// skipped. A value character outside its range reads as 0, and widths are
// clamped. A text without "Device:" is not a settings file (nullopt).
std::optional<ViewSettings> ParseViewSettings(std::string_view bytes);

// "frm.set" in the program's folder.
std::string ViewSettingsPath();
// Reads the file (its first 4096 bytes); nullopt when it is missing or
// unreadable. `problem`, when given, names the file and the reason when it
// exists but cannot be read, else it is emptied.
std::optional<ViewSettings> LoadViewSettings(const std::string& path, std::string* problem = nullptr);
// Replaces the file; on failure the old file stays whole. True when written.
bool SaveViewSettings(const std::string& path, const ViewSettings& settings);
// The same, telling a failed create of the file from a failed write.
WriteFileResult WriteViewSettings(const std::string& path, const ViewSettings& settings);

// Rows for a maximum-devices code: 4 x code for 1 to 4, else 4.
int RowCountOf(uint8_t maxDevicesCode);
// Item-height factor over the measured height: 8, 4, 3 for the codes 1, 2,
// 3, else 2.
int ItemHeightFactorOf(uint8_t maxDevicesCode);
// Text size for a code; `osBuild` decides the default.
int FontHeightOf(uint8_t fontSizeCode, uint32_t osBuild);
inline constexpr int kFontHeights[] = {14, 15, 18, 24, 32, 48};

// Where the optional columns stand in the list: index 2 and up in their fixed
// order, 0 while hidden.
class ColumnLayout {
 public:
  // Shows or hides one column; the shown columns after it move by one.
  void Show(int column);
  void Hide(int column);
  // The list index of a column, 0 when hidden.
  int IndexOf(int column) const { return index_[column]; }
  bool IsShown(int column) const { return index_[column] != 0; }
  int ShownCount() const;

 private:
  std::array<int, OPTIONAL_COLUMNS> index_{};
};

}  // namespace trevik
