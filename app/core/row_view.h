#pragma once
// What one port row shows: the core writes it, the window draws it.
#include <array>
#include <cstdint>
#include <string>

#include "app/core/view_settings.h"

namespace trevik {

// Row images: 0 no disk, 1 ready, 2-5 running (animation), 6 passed,
// 7 error, check failure or not complete.
enum RowImage { IMAGE_NO_DISK = 0, IMAGE_READY = 1, IMAGE_RUNNING = 2, IMAGE_PASSED = 6, IMAGE_ERROR = 7 };

inline constexpr uint32_t kNormalColor = 0x005AB4;  // RGB(0, 90, 180)
inline constexpr uint32_t kErrorColor = 0xFF0000;   // RGB(255, 0, 0)

struct RowView {
  std::string portText;                               // column 0, "[ Port%3d ]"
  std::string status;                                 // column 1
  std::array<std::string, OPTIONAL_COLUMNS> columns;  // by OptionalColumn, wherever they stand
  int image = IMAGE_NO_DISK;
  uint32_t color = kNormalColor;
  bool bold = true;
};

// "[ Port%3d ]" of the 0-based port.
std::string PortRowText(int port);

}  // namespace trevik
