/*
 * Defines the shared restore mode, starting at 0, which counts as Normal.
 */
#include "engine/restore/restore_mode.h"

namespace trevik {

std::atomic<uint8_t> g_restoreMode{0};

}  // namespace trevik
