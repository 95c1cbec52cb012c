#pragma once
#include <string>
#include <vector>

namespace trevik {

// Chooses the parameter file of every family at start-up and reads it into
// the family's record: the command-line file (recognised by its header
// line), "eeprom.ini" in the program's folder, or the default and fallback
// names. Sets each family's path, use-defaults flag and command-line flag.
// `arguments` are the command-line words after the program's own name.
// Every problem is shown to the operator; start-up always goes on.
void LoadEepSettings(const std::vector<std::string>& arguments);

}  // namespace trevik
