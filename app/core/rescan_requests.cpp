/*
 * Counts notifications under one mutex and keeps a queued flag, so only the first Note after a
 * Take asks for a rescan.
 */
#include "app/core/rescan_requests.h"

#include <algorithm>

namespace trevik {

bool RescanRequests::Note() {
  std::lock_guard lock(mutex_);
  ++noted_;
  if (queued_) return false;
  queued_ = true;
  return true;
}

uint32_t RescanRequests::Take() {
  std::lock_guard lock(mutex_);
  // A direct request with nothing noted still counts as one.
  const uint32_t noted = std::max<uint32_t>(noted_, 1);
  noted_ = 0;
  queued_ = false;
  return noted;
}

}  // namespace trevik
