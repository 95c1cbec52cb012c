#pragma once
// The state of a flat up-down control: its range (kept lower < upper, with
// a flag when it was given the other way round), its position and which
// bound it sits at, so that the view can draw that half disabled.

namespace trevik::settings {

enum class SpinLimit { kInside = 0, kUpper = 1, kLower = 2, kBoth = 3 };

class CFlatSpinButtonCtrl {
 public:
  // Reads a new range and position; a position outside the range becomes
  // the lower bound.
  void ReadControlState(int lower, int upper, int position);
  // A change of `delta` from `position`; false refuses it because the
  // position would not change.
  bool DeltaPos(int position, int delta);

  int Position() const { return position_; }
  int Lower() const { return lower_; }
  int Upper() const { return upper_; }
  bool Reversed() const { return reversed_; }
  SpinLimit Limit() const { return limit_; }
  bool ArrowPressed() const { return pressed_; }
  // The half that increases (right or up; left or down when reversed) and
  // the one that decreases are drawn disabled at their bound.
  bool IncreaseDisabled() const;
  bool DecreaseDisabled() const;

 private:
  int lower_ = 0, upper_ = 0, position_ = 0;
  bool reversed_ = true;
  bool pressed_ = false;
  SpinLimit limit_ = SpinLimit::kBoth;
};

}  // namespace trevik::settings
