#include "app/core/cell_text.h"

namespace trevik {

std::string ElideCellText(std::string text, int width, const std::function<int(const std::string&)>& measure) {
  bool cut = false;
  while (!text.empty() && measure(text) > width - 8) {
    text.pop_back();
    cut = true;
  }
  if (!cut) return text;
  if (!text.empty()) text.pop_back();
  // "..." is wider than the character it stands for: cut on until the whole
  // text fits, so it never runs over the cell's edge.
  while (!text.empty() && measure(text + "...") > width - 8) text.pop_back();
  return text + "...";
}

std::string EndEllipsisText(std::string text, int width, const std::function<int(const std::string&)>& measure) {
  if (measure(text) <= width) return text;
  while (!text.empty() && measure(text + "...") > width) text.pop_back();
  return text + "...";
}

}  // namespace trevik
