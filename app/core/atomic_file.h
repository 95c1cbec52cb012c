#pragma once
#include <string>
#include <string_view>

namespace trevik {

// Writes `contents` to a temporary file beside `path` and renames it over
// `path`, so a failure at any point leaves the old file whole. True when the
// new file took the old one's place.
bool WriteFileReplacing(const std::string& path, std::string_view contents);

}  // namespace trevik
