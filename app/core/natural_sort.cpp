#include "app/core/natural_sort.h"

namespace trevik {
namespace {

constexpr std::string_view kDigits = "0123456789";

int Sign(int value) { return (value > 0) - (value < 0); }

// Compares two digit runs by value: leading zeros dropped, then the longer
// run is larger, then the digits decide.
int CompareRuns(std::string_view a, std::string_view b) {
  auto strip = [](std::string_view run) {
    size_t first = run.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view() : run.substr(first);
  };
  a = strip(a);
  b = strip(b);
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return Sign(a.compare(b));
}

std::string_view DigitRun(std::string_view text, size_t start) {
  size_t end = text.find_first_not_of(kDigits, start);
  return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

}  // namespace

int NaturalCompare(std::string_view a, std::string_view b) {
  size_t digitA = a.find_first_of(kDigits);
  size_t digitB = b.find_first_of(kDigits);
  bool anyDigit = digitA != std::string_view::npos || digitB != std::string_view::npos;
  if (anyDigit && a.substr(0, digitA) == b.substr(0, digitB)) {
    // A text without digits has no number; it counts as the value 0.
    std::string_view runA = digitA == std::string_view::npos ? std::string_view() : DigitRun(a, digitA);
    std::string_view runB = digitB == std::string_view::npos ? std::string_view() : DigitRun(b, digitB);
    if (int order = CompareRuns(runA, runB)) return order;
  }
  return Sign(a.compare(b));
}

}  // namespace trevik
