#pragma once
#include <atomic>
#include <cstdint>

namespace trevik {

// The restore variant the operator chose in the restore-mode dialog: 250
// after "Normal", 252 after "Complete", 0 before the dialog answers. Written
// by the user-interface thread before the workers start, read by them.
inline constexpr uint8_t kRestoreNormal = 250;
inline constexpr uint8_t kRestoreComplete = 252;
extern std::atomic<uint8_t> g_restoreMode;

// Any value but 252 counts as Normal.
inline bool CompleteRestoreChosen() { return g_restoreMode.load(std::memory_order_relaxed) == kRestoreComplete; }

}  // namespace trevik
