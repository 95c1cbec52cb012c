#pragma once
#include <string>

namespace trevik {

// The folder that holds the running executable, without a trailing '/'.
// Bare parameter-file names, "eeprom.ini" and the companion program are
// looked up here.
std::string ProgramFolder();

// The folder that holds the running executable itself, whatever the
// override; the device-control library is looked up there.
std::string ExecutableFolder();

// Points the program folder elsewhere (tests, and the bench running on a
// work folder); an empty text restores the executable's folder.
void OverrideProgramFolder(const std::string& folder);

}  // namespace trevik
