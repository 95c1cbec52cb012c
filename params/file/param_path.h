#pragma once
#include <string>
#include <string_view>

namespace trevik {

// Turns a path as stored in a parameter file or "eeprom.ini" into the path
// to open here. An absolute path of this system (one starting with '/', as
// every file and folder dialog delivers) is used byte for byte, a '\' in a
// name included. A path written on Windows (".\defq26.eep", "C:\data\pub1")
// has both '\' and '/' separate folders; a bare name (no separator) and a
// name starting with ".\" lie in the program's folder; any other path is
// used as given. An empty text stays empty.
std::string ResolveParamPath(std::string_view stored);

// A stored path as a message names it: as stored, followed by the path it
// names here in parentheses when the two differ (".\defq27.eep
// (/opt/trevik/defq27.eep)").
std::string NamedParamPath(std::string_view stored);

// The path a source field of a family record names (a folder or the CD
// image: FieldText, then ResolveParamPath). The start pre-check, the copy
// step and the image writer all open their sources by this one rule, so a
// source the pre-check measured is the one the disk receives.
std::string SourcePath(const char (&field)[260]);

}  // namespace trevik
