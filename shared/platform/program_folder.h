#pragma once
#include <string>

namespace trevik {

// The folder that holds the running executable, without a trailing '/'.
// Bare parameter-file names, "eeprom.ini" and the companion program are
// looked up here.
std::string ProgramFolder();

// Tests point the program folder elsewhere; an empty text restores it.
void SetProgramFolderForTesting(const std::string& folder);

}  // namespace trevik
