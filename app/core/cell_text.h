#pragma once
#include <functional>
#include <string>

namespace trevik {

// The text a cell of `width` pixels shows: while the text is wider than the
// width less 8 pixels its last character goes; when anything went, one more
// goes and "..." is appended, cutting further while the result is still too
// wide. `measure` gives a text's width in pixels.
std::string ElideCellText(std::string text, int width, const std::function<int(const std::string&)>& measure);

// A header title in `width` pixels: whole when it fits, else as many of its
// first characters as fit with "..." after them ("..." alone at the least).
std::string EndEllipsisText(std::string text, int width, const std::function<int(const std::string&)>& measure);

}  // namespace trevik
