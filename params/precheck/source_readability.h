#pragma once
// Whether the copy steps will be able to read their sources, checked
// before any disk is touched: every file is opened as the copier opens it
// and its first byte read, so a file the user may not read, or one that
// opens but fails every read (a memory file under /proc), is named at the
// pre-check instead of failing the copy after the disk was erased.
#include <string>

namespace trevik {

// Opens and reads every file below `folder` (links followed); true when all
// of them can be read. Otherwise each one that cannot is added to `problem`
// as a line "PATH: REASON".
bool SourceFilesReadable(const std::string& folder, std::string& problem);

// The same for one file, the CD image: also refused, as the likely mistake
// it is, is an empty one.
bool ImageFileReadable(const std::string& path, std::string& problem);

}  // namespace trevik
