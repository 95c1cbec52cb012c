/*
 * Keeps the range, position and bound of a flat spin control. ReadControlState sets them from the
 * control's values, DeltaPos moves the position inside the range, and the two Disabled queries
 * read the stored bound, with the sides exchanged when the range was given reversed.
 */
#include "settings/model/flat_spin_state.h"

#include <algorithm>
#include <utility>

namespace trevik::settings {

void CFlatSpinButtonCtrl::ReadControlState(int lower, int upper, int position) {
  reversed_ = true;
  // Equal bounds also leave reversed_ true; the swap changes nothing for them.
  if (lower < upper) reversed_ = false;
  else std::swap(lower, upper);
  lower_ = lower;
  upper_ = upper;
  position_ = position < lower_ || position > upper_ ? lower_ : position;
  if (lower_ == upper_) limit_ = SpinLimit::kBoth;
  else if (position_ == lower_) limit_ = SpinLimit::kLower;
  else if (position_ == upper_) limit_ = SpinLimit::kUpper;
  else limit_ = SpinLimit::kInside;
}

bool CFlatSpinButtonCtrl::DeltaPos(int position, int delta) {
  // Example: with range 0..10, position 9 and delta 5, the result clamps to 10, the bound becomes
  // kUpper and pressed_ is cleared.
  const int next = std::clamp(position + delta, lower_, upper_);
  if (next == position_) return false;
  if (delta != 0) pressed_ = true;
  if (next > lower_ && next < upper_) {
    limit_ = SpinLimit::kInside;
  } else {
    limit_ = lower_ == upper_ ? SpinLimit::kBoth : next == upper_ ? SpinLimit::kUpper : SpinLimit::kLower;
    pressed_ = false;
  }
  position_ = next;
  return true;
}

bool CFlatSpinButtonCtrl::IncreaseDisabled() const {
  return reversed_ ? limit_ == SpinLimit::kLower : limit_ == SpinLimit::kUpper;
}

bool CFlatSpinButtonCtrl::DecreaseDisabled() const {
  return reversed_ ? limit_ == SpinLimit::kUpper : limit_ == SpinLimit::kLower;
}

}  // namespace trevik::settings
